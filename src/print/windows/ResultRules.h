#pragma once
// The rules of the result window that need no window: a row's texts and
// colour from its PrintResult, the order of rows for a column click, where
// the list and buttons go when the window is resized, the window's size
// from what is stored, and the auto-close delay. Pure functions and small
// values; any thread.

#include "app/IniFile.h"
#include "print/PrintRecords.h"
#include "print/windows/PrintWindows.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tsr {

// Columns of the result list, in their order on screen.
enum class ResultColumn { Model, Location, Port, FileName, Status };
inline constexpr int kResultColumns = 5;
// Columns whose widths are stored (the status column fills the rest).
inline constexpr int kStoredResultColumns = 4;

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Black for sent, blue for cancelled, red for every failure.
Rgb ResultRowColour(std::uint16_t resultCode);

// The outcome texts of section Message; a missing one is "".
struct OutcomeTexts {
    std::string sendError;    // IDS_SEND_ERROR: any code not listed
    std::string sent;         // IDS_SEND
    std::string cancelled;    // IDS_CANCEL
    std::string noHardDisk;   // IDS_HDD_NOT_INST
    std::string tooLarge;     // IDS_FILESIZE_ERR: a format with the limit in MB
    std::string notSupported; // IDS_NOT_SUPPORT
    std::string openError;    // IDS_OPEN_ERR
    std::string otherPrinter; // IDS_OTHER_PRINTER: another printer answers at the address
    std::string printed;      // IDS_PRINTED: sent, with the pages printed; "" shows `sent`
    // The notes, after the outcome; "" shows none.
    std::string endedAbruptly;     // IDS_NOTE_RESET
    std::string cancelledAfterJob; // IDS_NOTE_LATE_CANCEL
    std::string printerCancelled;  // IDS_NOTE_PRN_CANCEL
};
std::string OutcomeText(const PrintResult& result, const OutcomeTexts& texts);

// One row: the record, what it shows and its key (the order it came in).
struct ResultRow {
    int key = 0;
    PrintResult record;
    std::string fileName; // shown: the name without its folder
    std::string outcome;
    Rgb colour;
};
ResultRow MakeResultRow(int key, const PrintResult& record, const OutcomeTexts& texts);

// The text a column shows, and the text it sorts by: the file column sorts
// by the full path, so equal names keep the order of their folders.
std::string_view ResultCellText(const ResultRow& row, ResultColumn column);
std::string_view ResultSortText(const ResultRow& row, ResultColumn column);

// Compares two texts as the user's locale orders them: < 0, 0 or > 0.
using TextCompare = std::function<int(std::string_view, std::string_view)>;

// The column the list is sorted by and its direction: a click on the column
// sorted last turns the direction round, a click on another one sorts that
// one ascending. No column before the first click.
class ResultSortOrder {
public:
    void Click(ResultColumn column);
    std::optional<ResultColumn> column() const { return column_; }
    int direction() const { return direction_; }

private:
    std::optional<ResultColumn> column_;
    int direction_ = 1;
};

// The comparison of two rows for `column` in `direction` (+1 or -1): the
// compared texts times the direction, and +1 when the texts are equal,
// whatever the direction.
int CompareResultRows(const ResultRow& a, const ResultRow& b, ResultColumn column, int direction,
                      const TextCompare& compare);

// Sorts row indices by CompareResultRows: a row comes first when it compares
// below 0, so rows with equal texts keep their order among themselves.
void SortResultRows(std::span<const ResultRow> rows, std::vector<int>& order, ResultColumn column,
                    int direction, const TextCompare& compare);

// Where the list, the Close button and the check box stay when the window
// is resized: the list keeps its left and top and its distances to the right
// and bottom edges; the button its size and distances to the right and
// bottom; the check box its left edge, size and distance to the bottom.
struct ResultMargins {
    int listLeft = 0, listTop = 0, listRight = 0, listBottom = 0;
    int closeRight = 0, closeBottom = 0, closeWidth = 0, closeHeight = 0;
    int checkLeft = 0, checkWidth = 0, checkHeight = 0, checkBottom = 0;
};
struct ResultControlRects {
    Rect list, close, check;
    friend bool operator==(const ResultControlRects&, const ResultControlRects&) = default;
};
ResultMargins TakeResultMargins(int clientWidth, int clientHeight, const ResultControlRects& now);
ResultControlRects PlaceResultControls(const ResultMargins& margins, int clientWidth,
                                       int clientHeight);

// The window's rectangle from the stored layout (already holding the
// defaults where nothing is stored): a size that is not above 0 or larger
// than the screen gives the default size, at the stored position.
Rect ResultWindowRect(const ResultLayout& stored, const Rect& defaults, int screenWidth,
                      int screenHeight);

// The width of each stored column: the stored one, or the default where
// none (a negative width) is stored.
std::array<int, kStoredResultColumns>
ResultColumnWidths(const ResultLayout& stored, std::span<const int, kStoredResultColumns> defaults);

// The stored columns' widths after each column narrower than its text
// (`needed`) has taken what it lacks from `spare`, the room the status column
// has beyond its own texts, in column order. No column gets narrower.
using ResultColumnArray = std::array<int, kStoredResultColumns>;
ResultColumnArray WidenCutColumns(ResultColumnArray widths, const ResultColumnArray& needed,
                                  int spare);

// How long after the run the window closes itself: nothing for 0 seconds.
std::optional<std::chrono::milliseconds> ResultAutoCloseDelay(std::uint64_t seconds);

} // namespace tsr
