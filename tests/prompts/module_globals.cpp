// The module's own file defines the one extraction command; the dialogs'
// objects refer to it, so a test program that links them defines it too.
#include "extract/extraction_command.h"

ExtractionCommand *extractionCommand;
