/*
 * Turns a series of GetNext exchanges into rows. Each pass checks the stop flag and the caps, asks
 * the columns still active for what follows the last row's index, and keeps the lowest index that
 * came back. Two things carry over between passes: the active flags, which are cleared but never
 * set again, and the last index, held as text to build requests and as numbers to compare. Rows
 * gathered before an early end are still returned.
 */
#include "snmp/TableWalk.h"

#include <algorithm>
#include <optional>

namespace tsr {
namespace {

using Clock = std::chrono::steady_clock;

// The walk shortens the client's time-out near its cap; the caller gets its own back.
class TimeoutRestore {
public:
    explicit TimeoutRestore(SnmpClient& client)
        : client_(client), timeout_(client.settings().timeout) {}
    ~TimeoutRestore() { client_.setTimeout(timeout_); }
    TimeoutRestore(const TimeoutRestore&) = delete;
    TimeoutRestore& operator=(const TimeoutRestore&) = delete;
    std::chrono::milliseconds timeout() const { return timeout_; }

private:
    SnmpClient& client_;
    std::chrono::milliseconds timeout_;
};

// A value of another type, such as an OID, leaves its tag in the cell but no content.
WalkCell CellOf(const VarBindSlot& slot) {
    WalkCell cell;
    cell.type = slot.type;
    if (slot.type == kTagOctetString) {
        cell.octets = std::string(slot.text());
    } else if (slot.type == kTagInteger || slot.type == kTagCounter || slot.type == kTagGauge ||
               slot.type == kTagTimeTicks) {
        cell.raw = slot.unsignedValue();
    }
    return cell;
}

// The index below `column` that `oid` names; nothing when `oid` lies outside
// the column (or names the column itself).
std::optional<Oid> IndexBelow(std::string_view oid, std::string_view column) {
    if (oid.size() <= column.size() + 1 || !OidInSubtree(oid, column)) {
        return std::nullopt;
    }
    Oid index;
    if (!OidFromText(oid.substr(column.size() + 1), index) || index.empty()) {
        return std::nullopt;
    }
    return index;
}

} // namespace

TableWalk WalkTable(SnmpClient& client, std::string_view address,
                    std::span<const std::string_view> columns, const WalkLimits& limits,
                    const std::atomic<bool>* stop) {
    TableWalk walk;
    if (columns.empty() || columns.size() > kMaxWalkColumns) {
        return walk;
    }
    const TimeoutRestore restore(client);
    const auto deadline = Clock::now() + limits.time;
    std::vector<bool> active(columns.size(), true);
    std::string lastIndex; // empty before the first row
    Oid lastIndexOid;
    std::size_t bytes = 0;
    for (;;) {
        if (stop != nullptr && *stop) {
            walk.end = WalkEnd::Stopped;
            break;
        }
        if (walk.rows.size() >= limits.rows) {
            walk.end = WalkEnd::RowCap;
            break;
        }
        // Rounding down makes a rest of 0.4 ms count as none, so a shortened wait is at least 1
        // ms.
        const auto left = std::chrono::floor<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            walk.end = WalkEnd::TimeCap;
            break;
        }
        std::vector<std::size_t> asked; // column numbers, in request order
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (active[c]) {
                asked.push_back(c);
            }
        }
        if (asked.empty()) {
            walk.end = WalkEnd::TableEnd;
            break;
        }
        SnmpMessage request(asked.size());
        request.pduType = kPduGetNextRequest;
        for (std::size_t k = 0; k < asked.size(); ++k) {
            const std::string_view column = columns[asked[k]];
            request.bindings[k].oid =
                lastIndex.empty() ? std::string(column) : std::string(column) + "." + lastIndex;
        }
        SnmpMessage reply(asked.size());
        // Near the cap the wait is cut short, and then silence is the cap's doing.
        const bool capped = left < restore.timeout();
        client.setTimeout(capped ? left : restore.timeout());
        ++walk.exchanges;
        if (!client.ExchangeOne(address, request, reply)) {
            walk.end = capped ? WalkEnd::TimeCap : WalkEnd::NoAnswer;
            break;
        }
        walk.answered = true;
        // errorIndex counts from 1 within the request, not within `columns`: with asked {0, 2, 3}
        // and errorIndex 2, column 2 is dropped. Each such pass retires one column, so these
        // retries come to an end.
        if (reply.errorStatus == kSnmpNoSuchName && reply.errorIndex >= 1 &&
            static_cast<std::size_t>(reply.errorIndex) <= asked.size()) {
            // That column ran past the agent's view: the others go on without it.
            active[asked[static_cast<std::size_t>(reply.errorIndex) - 1]] = false;
            continue;
        }
        if (reply.errorStatus != kSnmpNoError) {
            walk.end = WalkEnd::ErrorStatus;
            break;
        }

        std::vector<std::optional<Oid>> found(asked.size());
        std::optional<Oid> lowest;
        bool circling = false;
        for (std::size_t k = 0; k < asked.size(); ++k) {
            found[k] = IndexBelow(reply.bindings[k].oid.view(), columns[asked[k]]);
            if (!found[k]) {
                active[asked[k]] = false; // this column is over
                continue;
            }
            // Vectors compare number by number, as OIDs are ordered: {9} is below {10}, though the
            // text "10" sorts before "9".
            if (!lastIndex.empty() && *found[k] <= lastIndexOid) {
                circling = true;
                break;
            }
            if (!lowest || *found[k] < *lowest) {
                lowest = found[k];
            }
        }
        if (circling) {
            walk.end = WalkEnd::NotIncreasing;
            break;
        }
        if (!lowest) {
            walk.end = WalkEnd::TableEnd;
            break;
        }
        WalkRow row;
        row.cells.resize(columns.size());
        std::size_t rowBytes = 0;
        // If one column returns index 1 and another index 3, this row is 1 with a single cell; the
        // other column is asked again from 1 and may deliver 3 then.
        for (std::size_t k = 0; k < asked.size(); ++k) {
            if (found[k] && *found[k] == *lowest) {
                const VarBindSlot& slot = reply.bindings[k];
                row.cells[asked[k]] = CellOf(slot);
                rowBytes += static_cast<std::size_t>(std::max<std::int32_t>(slot.valueLength, 0));
                if (row.index.empty()) {
                    row.index = std::string(slot.oid.view().substr(columns[asked[k]].size() + 1));
                }
            }
        }
        // The row that would pass the cap is left out whole: with a cap of 100, 90 taken and 20
        // arriving, the walk ends at 90.
        if (bytes + rowBytes > limits.bytes) {
            walk.end = WalkEnd::ByteCap;
            break;
        }
        bytes += rowBytes;
        // Copied before the row is moved away below.
        lastIndex = row.index;
        lastIndexOid = *lowest;
        walk.rows.push_back(std::move(row));
    }
    return walk;
}

} // namespace tsr
