// Message texts by string-table id.
//
// GetMsg hands out one of eight rotating buffers of 512 characters, so a
// caller may hold up to eight texts at once (a format and a caption, say) and
// never frees anything; the ninth call reuses the first buffer. An id without
// text gives an empty text. Windows-free, like error_reporter.h.
#pragma once

#include <stdint.h>

#include "resources/message_ids.h"

constexpr uint32_t kMessageBuffers = 8;
constexpr uint32_t kMessageBufferSize = 512;  // characters, terminator included

// The text of a string-table id, translated once a translation block is
// loaded; valid until eight further calls.
const wchar_t *GetMsg(uint32_t id);
