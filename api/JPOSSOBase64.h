#pragma once

// Standard Base64 ("A-Z a-z 0-9 + /", "=" padding). Kept for the host glue
// of older releases; nothing in the library calls it.

// Position of c in the alphabet, -1 when it is not in it ('=' included).
int find_pos(char c);

// Decodes length characters of text. Returns a malloc'd block (free by the
// caller) and its byte count through outLength, or null for input that is
// not Base64: a length that is not a multiple of 4, a character outside the
// alphabet, or padding anywhere but in the last two places.
unsigned char* base64_decode(const char* text, int length, int* outLength);
