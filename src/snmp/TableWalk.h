#pragma once
// A bounded walk of one conceptual table over SNMPv1 (which has no
// GetBulk): one GetNext per row that asks for every wanted column at once,
// each from the row before. Columns may have holes; a row is the lowest
// index any column came back with, and a column that is empty for that row
// simply has no cell there.
//
// The agent decides what it sends, so nothing here trusts it: the walk ends
// where every column has left its subtree (the table's end), on no answer, on
// an error status, on an index that does not grow (an agent running in
// circles), and at the caps on rows, value bytes and time. A column an agent
// reports as past its MIB view (noSuchName with its index) is dropped and the
// row asked again without it, as SNMPv1 manages do.
//
// Runs on the caller's thread through the caller's SnmpClient; each exchange
// waits at most the client's time-out, and never past the walk's time cap.

#include "snmp/SnmpClient.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tsr {

struct WalkLimits {
    std::size_t rows = 64;
    std::size_t bytes = 32 * 1024; // value octets of every cell taken
    std::chrono::milliseconds time = std::chrono::seconds(5);
};

// One value as the walk keeps it (the slot itself is 1.8 KB).
struct WalkCell {
    std::uint8_t type = 0; // 0: this row has no such cell
    std::uint32_t raw = 0; // INTEGER, Counter, Gauge, TimeTicks: the value's 32 bits
    std::string octets;    // OCTET STRING: the octets as sent

    bool present() const { return type != 0; }
    bool isInteger() const { return type == kTagInteger; }
    bool isUnsigned() const {
        return type == kTagCounter || type == kTagGauge || type == kTagTimeTicks;
    }
    std::int32_t integer() const { return static_cast<std::int32_t>(raw); }
};

struct WalkRow {
    std::string index;           // the OID part after the column, e.g. "1.3"
    std::vector<WalkCell> cells; // one per asked column, in the order asked
};

enum class WalkEnd {
    TableEnd,      // every column left its subtree, or the agent's view ended
    NoAnswer,      // an exchange got no usable answer
    ErrorStatus,   // an error status other than a column's end
    NotIncreasing, // a row index not above the one before
    RowCap,
    ByteCap,
    TimeCap,
    Stopped,
};

struct TableWalk {
    std::vector<WalkRow> rows;
    WalkEnd end = WalkEnd::TableEnd;
    std::size_t exchanges = 0; // requests answered or not
    bool answered = false;     // some exchange got an answer
};

inline constexpr std::size_t kMaxWalkColumns = 16;

// Walks `columns` (dotted column OIDs of one table, at most kMaxWalkColumns)
// at `address`. Too many columns, or an empty list, walk nothing. A `stop`
// that becomes true (from any thread) ends the walk before its next exchange.
TableWalk WalkTable(SnmpClient& client, std::string_view address,
                    std::span<const std::string_view> columns, const WalkLimits& limits = {},
                    const std::atomic<bool>* stop = nullptr);

} // namespace tsr
