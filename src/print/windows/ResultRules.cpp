/*
 * Turns finished print records into list rows, puts those rows in order and works out the window's
 * layout. MakeResultRow fixes a row's texts and colour once, and the cell and sort functions then
 * hand out views into that row, so the row must outlive them. A column click goes through
 * ResultSortOrder, whose column and direction are passed to SortResultRows. For a resize,
 * TakeResultMargins must first record the margins of the original layout, from which
 * PlaceResultControls computes new rectangles.
 */
#include "print/windows/ResultRules.h"

#include "app/LanguageFormat.h"
#include "platform/FileNames.h"

#include <algorithm>
#include <limits>

namespace tsr {

Rgb ResultRowColour(std::uint16_t resultCode) {
    switch (resultCode) {
    case RESULT_SENT:
        return {0, 0, 0};
    case RESULT_CANCELLED:
        return {0, 0, 255};
    default:
        return {255, 0, 0};
    }
}

namespace {

std::string_view NoteText(ResultNote note, const OutcomeTexts& texts) {
    switch (note) {
    case ResultNote::EndedAbruptly:
        return texts.endedAbruptly;
    case ResultNote::CancelledAfterJob:
        return texts.cancelledAfterJob;
    case ResultNote::PrinterCancelled:
        return texts.printerCancelled;
    case ResultNote::None:
        break;
    }
    return {};
}

std::string CodeText(const PrintResult& result, const OutcomeTexts& texts) {
    switch (result.resultCode) {
    case RESULT_SENT:
        // The page count appears only when the record says the job was printed as well as sent.
        if (result.printed && !texts.printed.empty()) {
            return FormatText(texts.printed, std::to_string(result.printedPages));
        }
        return texts.sent;
    case RESULT_CANCELLED:
        return texts.cancelled;
    case RESULT_NO_HARD_DISK:
        return texts.noHardDisk;
    case RESULT_NOT_SUPPORTED:
        return texts.notSupported;
    case RESULT_OPEN_ERROR:
        return texts.openError;
    case RESULT_OTHER_PRINTER:
        return texts.otherPrinter;
    case RESULT_TOO_LARGE:
        return FormatText(texts.tooLarge, std::to_string(result.sizeLimitMB));
    default:
        return texts.sendError;
    }
}

} // namespace

std::string OutcomeText(const PrintResult& result, const OutcomeTexts& texts) {
    std::string text = CodeText(result, texts);
    // The separator is added only together with a note, so neither None nor a missing note text
    // leaves a loose "; " at the end.
    if (const std::string_view note = NoteText(result.note, texts); !note.empty()) {
        text += "; " + std::string(note);
    }
    return text;
}

ResultRow MakeResultRow(int key, const PrintResult& record, const OutcomeTexts& texts) {
    ResultRow row;
    row.key = key;
    row.record = record;
    row.fileName = std::string(FileNameOf(record.filePath.view()));
    row.outcome = OutcomeText(record, texts);
    row.colour = ResultRowColour(record.resultCode);
    return row;
}

std::string_view ResultCellText(const ResultRow& row, ResultColumn column) {
    return column == ResultColumn::FileName ? std::string_view(row.fileName)
                                            : ResultSortText(row, column);
}

std::string_view ResultSortText(const ResultRow& row, ResultColumn column) {
    switch (column) {
    case ResultColumn::Model:
        return row.record.modelName.view();
    case ResultColumn::Location:
        return row.record.location.view();
    case ResultColumn::Port:
        return row.record.addressText.view();
    case ResultColumn::FileName:
        return row.record.filePath.view();
    case ResultColumn::Status:
        return row.outcome;
    }
    return {};
}

void ResultSortOrder::Click(ResultColumn column) {
    if (column_ == column) {
        direction_ = -direction_;
    } else {
        column_ = column;
        direction_ = 1;
    }
}

int CompareResultRows(const ResultRow& a, const ResultRow& b, ResultColumn column, int direction,
                      const TextCompare& compare) {
    // Both columns of text come from ResultSortText, so a file is compared by its full path
    // although the list shows only its name.
    const int order = compare(ResultSortText(a, column), ResultSortText(b, column));
    if (order == 0) {
        return 1;
    }
    // Only the sign of the comparison is used: -7 with direction -1 gives +1, so that row goes
    // after the other.
    return (order < 0 ? -1 : 1) * (direction < 0 ? -1 : 1);
}

// Only the indices in `order` are moved; the rows stay where they are. The indices are not
// checked, so they must lie within `rows`.
void SortResultRows(std::span<const ResultRow> rows, std::vector<int>& order, ResultColumn column,
                    int direction, const TextCompare& compare) {
    // Equal texts compare +1 both ways, so "below 0" is a strict weak order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return CompareResultRows(rows[static_cast<std::size_t>(a)],
                                 rows[static_cast<std::size_t>(b)], column, direction, compare) < 0;
    });
}

// With a client width of 600 and a list at 10 that is 580 wide, listRight becomes 10; at a width
// of 800 PlaceResultControls then makes the list 780 wide.
ResultMargins TakeResultMargins(int clientWidth, int clientHeight, const ResultControlRects& now) {
    ResultMargins m;
    m.listLeft = now.list.x;
    m.listTop = now.list.y;
    m.listRight = clientWidth - (now.list.x + now.list.width);
    m.listBottom = clientHeight - (now.list.y + now.list.height);
    m.closeRight = clientWidth - (now.close.x + now.close.width);
    m.closeBottom = clientHeight - (now.close.y + now.close.height);
    m.closeWidth = now.close.width;
    m.closeHeight = now.close.height;
    m.checkLeft = now.check.x;
    m.checkWidth = now.check.width;
    m.checkHeight = now.check.height;
    m.checkBottom = clientHeight - (now.check.y + now.check.height);
    return m;
}

ResultControlRects PlaceResultControls(const ResultMargins& m, int clientWidth, int clientHeight) {
    ResultControlRects rects;
    // A window smaller than its margins gives the list a size of 0, not a negative one.
    rects.list = {m.listLeft, m.listTop, std::max(clientWidth - m.listRight - m.listLeft, 0),
                  std::max(clientHeight - m.listBottom - m.listTop, 0)};
    rects.close = {clientWidth - m.closeRight - m.closeWidth,
                   clientHeight - m.closeBottom - m.closeHeight, m.closeWidth, m.closeHeight};
    rects.check = {m.checkLeft, clientHeight - m.checkBottom - m.checkHeight, m.checkWidth,
                   m.checkHeight};
    return rects;
}

Rect ResultWindowRect(const ResultLayout& stored, const Rect& defaults, int screenWidth,
                      int screenHeight) {
    Rect rect{stored.left, stored.top, stored.width, stored.height};
    // One bad dimension replaces both: a stored 2000 x 400 on a screen 1920 wide gives the default
    // width and the default height.
    if (rect.width <= 0 || rect.width > screenWidth || rect.height <= 0 ||
        rect.height > screenHeight) {
        rect.width = defaults.width;
        rect.height = defaults.height;
    }
    return rect;
}

std::array<int, kStoredResultColumns>
ResultColumnWidths(const ResultLayout& stored,
                   std::span<const int, kStoredResultColumns> defaults) {
    std::array<int, kStoredResultColumns> widths{};
    for (std::size_t i = 0; i < widths.size(); ++i) {
        // A stored width of 0 is kept, since only negative values mean that nothing is stored.
        widths[i] = stored.columnWidths[i] < 0 ? defaults[i] : stored.columnWidths[i];
    }
    return widths;
}

ResultColumnArray WidenCutColumns(ResultColumnArray widths, const ResultColumnArray& needed,
                                  int spare) {
    for (std::size_t i = 0; i < widths.size() && spare > 0; ++i) {
        // Widths 50, 80, 60, 90 with needs 70, 60, 100, 90 and 30 to spare become 70, 80, 70, 90:
        // the first column takes 20, the second needs nothing and the third gets the last 10 of
        // the 40 it lacks.
        const int more = std::min(needed[i] - widths[i], spare);
        if (more > 0) {
            widths[i] += more;
            spare -= more;
        }
    }
    return widths;
}

std::optional<std::chrono::milliseconds> ResultAutoCloseDelay(std::uint64_t seconds) {
    if (seconds == 0) {
        return std::nullopt;
    }
    // A timer counts milliseconds in an int.
    constexpr std::uint64_t kLongest = std::numeric_limits<int>::max() / 1000;
    // The limit is applied before multiplying, so nothing overflows: more than 2147483 seconds
    // gives 2147483000 ms, which still fits an int.
    return std::chrono::milliseconds(std::min(seconds, kLongest) * 1000);
}

} // namespace tsr
