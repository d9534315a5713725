/* Control ids of the prompts (REPLACEFILEDLG, RENAMEDLG, GETPASSWORD1) and of
 * the licence dialog (LICENSEDLG). Plain #defines: windres reads this file as
 * well as the compiler. */
#ifndef ZOL_RESOURCES_PROMPT_IDS_H
#define ZOL_RESOURCES_PROMPT_IDS_H

/* REPLACEFILEDLG */
#define IDC_REPLACE_NAME 101          /* the existing file's name */
#define IDC_REPLACE_OLD_ICON 102      /* shell icon of the existing file */
#define IDC_REPLACE_NEW_ICON 103      /* the same icon, for the archived file */
#define IDC_REPLACE_OLD_SIZE 104
#define IDC_REPLACE_NEW_SIZE 105
#define IDC_REPLACE_OLD_TIME 106
#define IDC_REPLACE_NEW_TIME 107
#define IDC_REPLACE_YES 108
#define IDC_REPLACE_NO 109
#define IDC_REPLACE_RENAME 110
#define IDC_REPLACE_YES_ALL 111
#define IDC_REPLACE_NO_ALL 112
#define IDC_REPLACE_CANCEL 113

/* Results of REPLACEFILEDLG */
#define REPLACE_ANSWER_YES 1
#define REPLACE_ANSWER_NO 2
#define REPLACE_ANSWER_YES_ALL 3
#define REPLACE_ANSWER_RENAME 4
#define REPLACE_ANSWER_CANCEL 5
#define REPLACE_ANSWER_NO_ALL 6

/* RENAMEDLG (and IDOK, IDCANCEL) */
#define IDC_RENAME_OLD 101            /* the current name, read-only */
#define IDC_RENAME_NEW 102            /* the new name */

/* GETPASSWORD1 (and IDOK, IDCANCEL) */
#define IDC_PASSWORD_EDIT 101
#define IDC_PASSWORD_NAME 102         /* the encrypted file's name */

/* LICENSEDLG (and IDOK Accept, IDCANCEL Decline) */
#define IDC_LICENSE_TEXT 101          /* rich edit under the licence's HTML view */
#define IDC_LICENSE_LOGO 102          /* not in the template: calls on it do nothing */

#endif
