// Kept fuzz inputs (findings and seeds in a folder) for the programs that
// replay them: on Windows under Wine and natively in the fuzz scripts.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#endif

// The files in folder `dir` (not its subfolders); false when it cannot be
// listed.
inline bool ListKeptInputs(const std::string &dir, std::vector<std::string> &files) {
#ifdef _WIN32
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((dir + "/*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return false;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) files.push_back(dir + "/" + found.cFileName);
  } while (FindNextFileA(h, &found));
  FindClose(h);
#else
  DIR *d = opendir(dir.c_str());
  if (!d) return false;
  while (struct dirent *e = readdir(d))
    if (e->d_name[0] != '.') files.push_back(dir + "/" + e->d_name);
  closedir(d);
#endif
  return true;
}

// The bytes of file `path` appended to `data`; false when it cannot be opened.
inline bool ReadKeptInput(const std::string &path, std::vector<uint8_t> &data) {
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return false;
  int c;
  while ((c = fgetc(f)) != EOF) data.push_back((uint8_t)c);
  fclose(f);
  return true;
}
