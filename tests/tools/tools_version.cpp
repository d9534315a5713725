// Version tag of the test tools (keeps the library non-empty).
const char *zolTestToolsVersion = "1";
