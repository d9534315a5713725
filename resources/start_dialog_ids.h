/* Control ids of the start dialog (STARTDLG). Plain #defines: windres reads
 * this file as well as the compiler. */
#ifndef ZOL_RESOURCES_START_DIALOG_IDS_H
#define ZOL_RESOURCES_START_DIALOG_IDS_H

#define IDC_START_LABEL 101            /* destination label, then the current-file line */
#define IDC_START_DESTINATION 102      /* destination folder (drop-down combo box) */
#define IDC_START_BROWSE 103           /* folder browser */
#define IDC_START_INFO 104             /* rich edit under the HTML view; the log */
#define IDC_START_LINE 105             /* line shown when the installation starts */
#define IDC_START_PROGRESS 106         /* progress bar, 0 to 100 */
#define IDC_START_PROGRESS_CAPTION 107 /* not in the template: calls on it do nothing */
#define IDC_START_LOGO 108             /* not in the template: calls on it do nothing */

#endif
