// Process-wide records of the handles and string tables the host has handed
// out. The callbacks that take them carry no effect reference, so a pointer
// coming back from the effect is looked up here before it is followed: a
// foreign, stale or doubly released one is refused instead of dereferenced.
// Thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "skyfork/host_api.h"

namespace skyfork::standalone {

class Session;
struct Catalogue;

// A string table opened from the effect's descriptor; the texts are copied so
// the table never reads the effect's data again.
struct StringTable {
    const Session* owner = nullptr;
    std::string identifier;
    std::vector<std::string> keys;      // up to the first '='
    std::vector<std::string> defaults;  // after the first '=' (empty without one)
    std::vector<std::string> display;   // translation or default, by index
};

namespace registry {

HxHandle NewHandle(const Session* owner, uint64_t size);
// False when handle is not a live handle of ours.
bool DisposeHandle(HxHandle handle);

void* AddTable(std::unique_ptr<StringTable> table);
// False when table is not a live table of ours.
bool CloseTable(void* table);
// The display text of entry index, or null for a foreign table or a bad index.
// Valid until the table closes or its owner loads another catalogue.
const char* TableText(void* table, int64_t index);
// Resolves the display texts of owner's tables against catalogue (may be null).
void Retranslate(const Session* owner, const Catalogue* catalogue);
void Translate(StringTable& table, const Catalogue* catalogue);

// Releases everything owner still holds.
void ReleaseAll(const Session* owner);

int64_t LiveHandles();
int64_t OpenTables();

}  // namespace registry
}  // namespace skyfork::standalone
