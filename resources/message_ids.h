/* Ids of the installer's string table (strings.rc) and of the messages that
 * the engine reports by id although the table holds no text for them.
 *
 * Plain #defines, because windres reads this file as well as the compiler.
 * GetMsg of an id without text gives an empty text, and the message sink then
 * shows no line: the exit code that goes with such a report is still set. */
#ifndef ZOL_RESOURCES_MESSAGE_IDS_H
#define ZOL_RESOURCES_MESSAGE_IDS_H

#define MSG_SELECT_DEST_FOLDER 100
#define MSG_EXTRACTING 101
#define MSG_SKIPPING 102
#define MSG_UNEXPECTED_END 103
#define MSG_FILE_HEADER_CORRUPT 104
#define MSG_NOT_ENOUGH_MEMORY 107
#define MSG_UNKNOWN_METHOD 108
#define MSG_CANNOT_OPEN 109
#define MSG_CANNOT_CREATE 110
#define MSG_CANNOT_CREATE_FOLDER 111
#define MSG_CRC_FAILED_ENCRYPTED 112
#define MSG_CRC_FAILED 113
#define MSG_WRONG_PASSWORD 115
#define MSG_WRITE_ERROR 116
#define MSG_READ_ERROR 117
#define MSG_CLOSE_ERROR 118
#define MSG_UNKNOWN_FORMAT 120
#define MSG_MAIN_HEADER_CORRUPT 124
#define MSG_CLOSE 125
#define MSG_ERROR 126
#define MSG_ERRORS_ENCOUNTERED 127
#define MSG_SIZE_SUFFIX 128          /* replace prompt: "<size> bytes" */
#define MSG_TIME_PREFIX 129          /* replace prompt: "modified on <date> <time>" */
#define MSG_FOLDER_NOT_ACCESSIBLE 130
#define MSG_FILES_NOT_CREATED 131
#define MSG_FILES_CORRUPT 132
#define MSG_DEFAULT_INTRO_FIRST 150  /* 150 to 156: no text */
#define MSG_DEFAULT_INTRO_LAST 156
#define MSG_EXTRACTING_TO 165
#define MSG_EXTRACTING_TO_TEMP 166
#define MSG_EXTRACT_BUTTON 170
#define MSG_EXTRACTION_PROGRESS 171
#define MSG_PATH_TOO_LONG 175

/* Reported by id, never given a text. */
#define MSG_SEEK_ERROR 516
#define MSG_NOTHING_EXTRACTED 835
#define MSG_WRITE_FAILED_OUTPUT 1030
#define MSG_NARROW_NAME_RETRY 1110
#define MSG_COMMENT_HEADER_CRC 1135
#define MSG_COMMENT_UNSUPPORTED 1136
#define MSG_COMMENT_DATA_CRC 1137

#endif
