/*
 * Maps the numbers inside TargetHandles to the sinks that take their messages, and message names
 * to ids. post() looks the sink up, leaves the registry's lock and only then calls accept(), so a
 * sink may take its own lock or unregister without meeting that one. Neither table gives a number
 * out twice.
 */
#include "platform/runtime/Message.h"

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tsr {
namespace {

// Handles live in a few shards so that posts from many threads to different
// targets do not all meet on one lock.
class TargetRegistry {
public:
    // Never destroyed: worker threads that nobody joins may still post to or
    // unregister their targets while the process exits.
    static TargetRegistry& instance() {
        static auto* registry = new TargetRegistry;
        return *registry;
    }

    std::uint64_t add(std::shared_ptr<MessageSink> sink) {
        // Relaxed is enough, as only uniqueness matters. Counting starts at 1, which leaves 0 for
        // the null handle.
        const std::uint64_t id = next_.fetch_add(1, std::memory_order_relaxed);
        Shard& shard = shardOf(id);
        std::lock_guard lock(shard.mutex);
        shard.sinks.emplace(id, std::move(sink));
        return id;
    }

    void remove(std::uint64_t id) {
        std::shared_ptr<MessageSink> dropped; // released outside the lock
        Shard& shard = shardOf(id);
        std::lock_guard lock(shard.mutex);
        auto it = shard.sinks.find(id);
        if (it == shard.sinks.end())
            return;
        dropped = std::move(it->second);
        shard.sinks.erase(it);
    }

    // Returns a counted reference, so the sink outlives a remove() that runs while the caller is
    // still posting.
    std::shared_ptr<MessageSink> find(std::uint64_t id) {
        Shard& shard = shardOf(id);
        std::lock_guard lock(shard.mutex);
        auto it = shard.sinks.find(id);
        return it == shard.sinks.end() ? nullptr : it->second;
    }

private:
    struct Shard {
        std::mutex mutex;
        std::unordered_map<std::uint64_t, std::shared_ptr<MessageSink>> sinks;
    };
    // Ids 1 and 17 share shard 1; successive ids go to different ones.
    Shard& shardOf(std::uint64_t id) { return shards_[id % shards_.size()]; }

    std::atomic<std::uint64_t> next_{1};
    std::array<Shard, 16> shards_;
};

std::string FoldAscii(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

} // namespace

bool TargetHandle::post(MessageId id, WParam wParam, LParam lParam) const {
    if (value_ == 0)
        return false;
    std::shared_ptr<MessageSink> sink = TargetRegistry::instance().find(value_);
    return sink && sink->accept(Message{id, wParam, lParam});
}

TargetHandle TargetHandle::Register(std::shared_ptr<MessageSink> sink) {
    return TargetHandle(TargetRegistry::instance().add(std::move(sink)));
}

void TargetHandle::Unregister(TargetHandle handle) {
    if (!handle.isNull())
        TargetRegistry::instance().remove(handle.value_);
}

MessageId RegisterMessage(std::string_view name) {
    // 0x10000 - 0xC000 = 0x4000, the 16384 ids that still fit in 16 bits.
    constexpr std::size_t kCapacity = 0x10000 - kFirstRegisteredMessage;
    if (name.empty())
        return 0;
    static std::mutex mutex;
    static std::unordered_map<std::string, MessageId> ids;
    std::lock_guard lock(mutex);
    std::string key = FoldAscii(name);
    // Looked up before the capacity check, so known names keep working when the table is full.
    if (auto it = ids.find(key); it != ids.end())
        return it->second;
    if (ids.size() >= kCapacity)
        return 0;
    // Nothing is erased from the table, so its size is the next free offset: the third name gets
    // 0xC002.
    const auto id = static_cast<MessageId>(kFirstRegisteredMessage + ids.size());
    ids.emplace(std::move(key), id);
    return id;
}

} // namespace tsr
