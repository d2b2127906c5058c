// Character counting for the store's text fields. Field sizes, split points
// and sort keys count characters, and a character is what the program's one
// UTF-8 decoder says it is (text/Utf8.h: Utf8Next, Utf8Length,
// Utf8PrefixBytes); a byte that starts no well-formed sequence counts as one
// character. This header only names that module for the store's files.
#pragma once

#include "text/Utf8.h"
