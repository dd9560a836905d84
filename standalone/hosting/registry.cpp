/*
 * Keeps two maps, one of memory handles and one of string tables, each keyed by the pointer that
 * was handed out. A pointer that comes back is searched for as a key and followed only when found.
 * Both maps share one mutex, while the two counters are atomics that can be read without it. Every
 * record carries the session that made it, which is how ReleaseAll and Retranslate pick theirs.
 */
#include "registry.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "catalogue.h"

namespace skyfork::standalone::registry {
namespace {

// The master pointer a handle points at, and the block it names.
struct HandleRecord {
    // The handle is the address of this field, so the record must stay at one address; the map
    // therefore holds it through a unique_ptr.
    void* block = nullptr;
    const Session* owner = nullptr;
};

struct State {
    std::mutex mutex;
    std::unordered_map<HxHandle, std::unique_ptr<HandleRecord>> handles;
    std::unordered_map<void*, std::unique_ptr<StringTable>> tables;
};

State& Shared() {
    static State* state = new State;  // never destroyed: callbacks may run during exit
    return *state;
}

std::atomic<int64_t> liveHandles{0};
std::atomic<int64_t> openTables{0};

}  // namespace

HxHandle NewHandle(const Session* owner, uint64_t size) {
    // Zeroed memory. A size of 0 still gets one byte, so a null block can only mean that the
    // allocation failed.
    void* block = std::calloc(size == 0 ? 1 : static_cast<size_t>(size), 1);
    if (block == nullptr) return nullptr;
    auto record = std::make_unique<HandleRecord>();
    record->block = block;
    record->owner = owner;
    HxHandle handle = &record->block;
    State& state = Shared();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.handles.emplace(handle, std::move(record));
    liveHandles.fetch_add(1);
    return handle;
}

bool DisposeHandle(HxHandle handle) {
    State& state = Shared();
    // Declared outside the locked scope: the record leaves the map under the lock, and the memory
    // is freed after it.
    std::unique_ptr<HandleRecord> record;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        auto it = state.handles.find(handle);
        if (it == state.handles.end()) return false;
        record = std::move(it->second);
        state.handles.erase(it);
        liveHandles.fetch_sub(1);
    }
    std::free(record->block);
    return true;
}

void* AddTable(std::unique_ptr<StringTable> table) {
    // Taken before the move, which leaves table empty.
    void* key = table.get();
    State& state = Shared();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.tables.emplace(key, std::move(table));
    openTables.fetch_add(1);
    return key;
}

bool CloseTable(void* table) {
    State& state = Shared();
    // Declared before the lock, hence destroyed after it: the table's texts are freed with the
    // mutex released.
    std::unique_ptr<StringTable> closed;
    std::lock_guard<std::mutex> lock(state.mutex);
    auto it = state.tables.find(table);
    if (it == state.tables.end()) return false;
    closed = std::move(it->second);
    state.tables.erase(it);
    openTables.fetch_sub(1);
    return true;
}

const char* TableText(void* table, int64_t index) {
    State& state = Shared();
    std::lock_guard<std::mutex> lock(state.mutex);
    auto it = state.tables.find(table);
    if (it == state.tables.end()) return nullptr;
    const StringTable& t = *it->second;
    if (index < 0 || static_cast<uint64_t>(index) >= t.display.size()) return nullptr;
    return t.display[static_cast<size_t>(index)].c_str();
}

// Takes no lock: Retranslate calls it with the mutex held, and a table not yet added needs none. A
// text the catalogue lacks falls back to the default of the same index, so keys and defaults must
// have equal length.
void Translate(StringTable& table, const Catalogue* catalogue) {
    table.display.resize(table.keys.size());
    for (size_t i = 0; i < table.keys.size(); ++i) {
        const std::string* text = &table.defaults[i];
        if (catalogue != nullptr) {
            auto found = catalogue->texts.find(table.keys[i]);
            if (found != catalogue->texts.end()) text = &found->second;
        }
        table.display[i] = *text;
    }
}

void Retranslate(const Session* owner, const Catalogue* catalogue) {
    State& state = Shared();
    std::lock_guard<std::mutex> lock(state.mutex);
    for (auto& entry : state.tables) {
        if (entry.second->owner == owner) Translate(*entry.second, catalogue);
    }
}

void ReleaseAll(const Session* owner) {
    State& state = Shared();
    // Collected under the lock and freed after it, which keeps the locked part short.
    std::vector<void*> blocks;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        for (auto it = state.handles.begin(); it != state.handles.end();) {
            if (it->second->owner == owner) {
                blocks.push_back(it->second->block);
                it = state.handles.erase(it);
                liveHandles.fetch_sub(1);
            } else {
                ++it;
            }
        }
        for (auto it = state.tables.begin(); it != state.tables.end();) {
            if (it->second->owner == owner) {
                it = state.tables.erase(it);
                openTables.fetch_sub(1);
            } else {
                ++it;
            }
        }
    }
    for (void* block : blocks)
        std::free(block);
}

int64_t LiveHandles() {
    return liveHandles.load();
}
int64_t OpenTables() {
    return openTables.load();
}

}  // namespace skyfork::standalone::registry
