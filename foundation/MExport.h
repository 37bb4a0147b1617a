#pragma once

// Marks a function or object that the host may find in libuposdevice.so.
// Everything else is built with hidden visibility and stays internal.
#define UPOS_EXPORT extern "C" __attribute__((visibility("default")))
