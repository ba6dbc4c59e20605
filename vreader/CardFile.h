#pragma once

#include <string>

#include "vreader/CardMemory.h"

namespace tessel::vreader {

// Card files are JSON: {"uid": "04A1..", "size": "4k", "securityLevel": 3,
// "keys": {"4000": "<32 hex digits>", ..}, "blocks": {"000": "<32 hex digits>", ..}}.
// Blocks are listed by decimal number, keys by hexadecimal address, so a person can read them.

std::string CardToJson(const CardMemory& card);

// Fills card from the text; false with a reason in error when the text is not a valid card.
bool CardFromJson(const std::string& text, CardMemory& card, std::string& error);

bool LoadCardFile(const std::string& path, CardMemory& card, std::string& error);

// Writes through a temporary file and a rename, so a reader of the file never sees half a card.
bool SaveCardFile(const std::string& path, const CardMemory& card, std::string& error);

}  // namespace tessel::vreader
