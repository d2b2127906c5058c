// The encrypted pages of the store file, read and sealed outside the engine
// for the one kind of damage the engine cannot get past: a damaged first
// page.
//
// Every page of the file is encrypted with AES-256-CBC and sealed with an
// HMAC-SHA1 over its encrypted bytes, its IV and its number. The first page
// also carries the file's salt (its first 16 bytes, in the clear) and the
// schema, the list of tables and where they start. When that page fails its
// seal, the engine refuses the whole file with the same answer it gives a
// wrong key, so the user would be asked for the password again and again.
//
// With the key derived as the engine derives it, a second page whose seal
// holds proves the key right and the first page damaged. Resealing the first
// page (decrypted, its unused middle cleared, encrypted again under its own
// IV, sealed anew) lets the engine read a copy of the file: a few bytes of
// damage in a page of 1 024 most often hit the gap between the cell index and
// the cells, and then the schema reads whole and every table can be
// salvaged. Damage to the salt itself cannot be undone (every page's keys
// derive from it).
#pragma once

#include <string>

namespace velmor {

// The engine's page settings the store is created with.
constexpr int kStorePageSize = 1024;

// True when `key` is the store file's key but its first page fails its seal:
// some other page of the first few is sealed under this key. False for a
// sound file, a wrong key, a file without a second page or one that cannot
// be read.
bool FirstPageDamaged(const std::string& path, const std::string& key);

// Reseals the first page of the file at `path` (a copy: this writes into
// it) under `key`, clearing the unused stretch between its cell index and
// its cells. False, with nothing written, when the decrypted page does not
// hold the engine's header (page size, reserved space, a table page).
bool ResealFirstPage(const std::string& path, const std::string& key);

}  // namespace velmor
