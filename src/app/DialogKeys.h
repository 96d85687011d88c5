/*
 * Holds the names by which the program finds its texts in the language file, as compile-time
 * tables that need no set-up. For a dialog, one X-macro list expands into an array of ControlKey,
 * and a DialogKeys constant ties that array to a section and a template number. DialogTexts walks
 * these arrays: an entry's record decides which reader takes it, and the column tables supply both
 * the keys and the fallbacks. KeyOf goes the other way, from an id to its key. Message keys stand
 * apart as single constants that are looked up in one shared section.
 */
#pragma once
// The language file's keys: every message key, and for each dialog its
// section, template number, controls and list columns (key, built-in header,
// built-in width; all columns are left-aligned).
//
// A dialog's controls are listed once, in TSR_<section>_CONTROLS, as
// X(name, id, key, record): the name the dialog's code gives the control,
// its id, its key (the control's object name and its key in the language
// file) and the record the language file may hold for it. The dialog's enum
// of ids is made from the list (TSR_CONTROL_ID), as is its key table here
// (TSR_CONTROL_KEY), and the build rejects a dialog template that does not
// place exactly the listed controls in the list's order. Language files know
// a control by its key: keys and ids stay as they are.

#include <span>
#include <string_view>

namespace tsr::keys {

// What the language file may hold for a control.
enum class Record {
    // DialogTexts::ReadControlTexts asks the file for these entries only; one that does not read
    // is left out of its result.
    Text, // text and rectangle: IDOK=&Print,109,260,50,14
    // Taken by ReadControlRects alone, so moving an entry between Text and Rect changes both the
    // reader that returns it and the format its line in the language file must have.
    Rect, // rectangle only: IDC_LIST_PRN_NAME=10,95,259,67
    // Skipped by both readers, so the language file can neither move nor retitle such a control.
    // It is still listed, because the list has to match the template and KeyOf must find it.
    None, // nothing: the key only names the control
};

// Filled by position from TSR_CONTROL_KEY, so the order id, key, record is shared with that macro
// and the two must change together.
struct ControlKey {
    // Unique within one dialog only: 1052 is IDC_BTN_APPLY in IDD_TESSERA_DIALOG but
    // IDC_LAB_FILENAME in IDD_PROGRESS. An id therefore says nothing without its DialogKeys.
    int id;
    // May recur in other dialogs, as IDOK does; the section passed with it at look-up keeps the
    // records apart.
    std::string_view key;
    Record record;
};

// One list column. The position in its array is the position in the list, since ReadColumns
// returns the columns in table order.
struct ColumnKey {
    // ReadColumns drops a column whose key is empty, which would move the later ones forward; no
    // table here has one.
    std::string_view key;
    // Falls back together with the width: a record that fails to read replaces neither, so a
    // header from the file is never paired with a built-in width.
    std::string_view header; // used when the key does not read
    // Unlike control rectangles, which are in dialog units, this needs no MapDialogRect.
    int width;               // pixels; used when the key does not read
};

// Ties together what belongs to one dialog. The constants below fill it by position, so a new
// field belongs at the end or in each of them.
struct DialogKeys {
    // Spelled like the constant that holds it, and used as the section name when the dialog's keys
    // are read.
    std::string_view section;
    int templateId;
    // A view that owns nothing: the array behind it must live as long as the DialogKeys. The
    // arrays below are namespace-scope constants, which also lets the span be built at compile
    // time.
    std::span<const ControlKey> controls; // in tab order
};

// The key of control `id`; empty when the dialog has no such control.
constexpr std::string_view KeyOf(const DialogKeys& dialog, int id) {
    // A linear search in which the first match wins, so an id listed twice would hide the later
    // entry. For IDD_ABOUTBOX and id 1066 it passes 1065 and returns "IDC_LAB_APPNAME" from the
    // second entry.
    for (const ControlKey& control : dialog.controls) {
        if (control.id == id) {
            return control.key;
        }
    }
    // An unknown id is no error here, so a caller that may pass one has to test the result with
    // empty(). The default view also has a null data pointer and must not be used as a C string.
    return {};
}

// A control list's entry as an enumerator of the dialog's ids, and as its ControlKey.
#define TSR_CONTROL_ID(name, id, key, record) name = id,
// The name is dropped here, as the key and record are in TSR_CONTROL_ID. X(kOk, 1, "IDOK", Text)
// becomes {1, "IDOK", ::tsr::keys::Record::Text}, with the comma that separates it from the next
// entry. The full qualification lets a list say plain Text and still expand in any namespace.
#define TSR_CONTROL_KEY(name, id, key, record) {id, key, ::tsr::keys::Record::record},

// The default key of DialogTexts::ReadTitle. It is the same word in each dialog's section and is
// no control, so the control tables do not list it.
inline constexpr std::string_view ID_TITLE = "ID_TITLE";
// Read by LoadDialogFont from the dialog's own section, so each dialog can have its own font.
inline constexpr std::string_view ID_FONT = "ID_FONT";

// Section Message.
inline constexpr std::string_view MESSAGE_SECTION = "Message";

// Each constant is spelled exactly like its text, so a mistyped key in code fails to compile
// instead of reading as an empty message. A new key needs two edits, one here and one in
// MESSAGE_KEYS; nothing in this header checks that the two agree.
inline constexpr std::string_view IDS_APP_TITLE = "IDS_APP_TITLE";
inline constexpr std::string_view IDS_DOUBLE = "IDS_DOUBLE";
inline constexpr std::string_view IDS_SELECT_ERROR = "IDS_SELECT_ERROR";
inline constexpr std::string_view IDS_NOT_SUPPORT = "IDS_NOT_SUPPORT";
inline constexpr std::string_view IDS_FILE_NAME_LONG = "IDS_FILE_NAME_LONG";
inline constexpr std::string_view IDS_FILE_OVER = "IDS_FILE_OVER";
inline constexpr std::string_view IDS_SAME_FILE = "IDS_SAME_FILE";
inline constexpr std::string_view IDS_DEFAULT = "IDS_DEFAULT";
inline constexpr std::string_view IDS_PAPER_A4 = "IDS_PAPER_A4";
inline constexpr std::string_view IDS_PAPER_LETTER = "IDS_PAPER_LETTER";
inline constexpr std::string_view IDS_AUTO_SEL = "IDS_AUTO_SEL";
// Not the key behind TextCatalogue::Version, which reads "Version" in section Main.
inline constexpr std::string_view IDS_VERSION = "IDS_VERSION";
inline constexpr std::string_view IDS_NEXT_FILE_PRINT = "IDS_NEXT_FILE_PRINT";
inline constexpr std::string_view IDS_COMMUNICATION_ERROR = "IDS_COMMUNICATION_ERROR";
inline constexpr std::string_view IDS_PRINTER_BUSY = "IDS_PRINTER_BUSY";
// One letter away from the control key IDC_LAB_FILENAME of IDD_PROGRESS. This one is a message in
// section Message, that one a record in the dialog's section.
inline constexpr std::string_view IDS_LAB_FILENAME = "IDS_LAB_FILENAME";
// The same near-twin as above: IDC_LAB_PRINTER_NAME is a control of IDD_PRINT_EXE and
// IDD_PROGRESS, and looking up one in place of the other finds a different record or none.
inline constexpr std::string_view IDS_LAB_PRINTER_NAME = "IDS_LAB_PRINTER_NAME";
inline constexpr std::string_view IDS_LAB_CONNECTING = "IDS_LAB_CONNECTING";
inline constexpr std::string_view IDS_SEND_ERROR = "IDS_SEND_ERROR";
inline constexpr std::string_view IDS_SEND = "IDS_SEND";
inline constexpr std::string_view IDS_PRINTED = "IDS_PRINTED";
// Separate from the control keys IDCANCEL and IDC_BTN_CANCEL, so translating a cancel button does
// not change this message.
inline constexpr std::string_view IDS_CANCEL = "IDS_CANCEL";
inline constexpr std::string_view IDS_NOTE_RESET = "IDS_NOTE_RESET";
inline constexpr std::string_view IDS_NOTE_LATE_CANCEL = "IDS_NOTE_LATE_CANCEL";
inline constexpr std::string_view IDS_NOTE_PRN_CANCEL = "IDS_NOTE_PRN_CANCEL";
inline constexpr std::string_view IDS_HDD_NOT_INST = "IDS_HDD_NOT_INST";
inline constexpr std::string_view IDS_FILESIZE_ERR = "IDS_FILESIZE_ERR";
inline constexpr std::string_view IDS_OPEN_ERR = "IDS_OPEN_ERR";
inline constexpr std::string_view IDS_OTHER_PRINTER = "IDS_OTHER_PRINTER";
inline constexpr std::string_view IDS_WAIT = "IDS_WAIT";
inline constexpr std::string_view IDS_PRINTER_OVER = "IDS_PRINTER_OVER";
inline constexpr std::string_view IDS_SAME_PRINTER = "IDS_SAME_PRINTER";
inline constexpr std::string_view IDS_READY = "IDS_READY";
inline constexpr std::string_view IDS_ERROR = "IDS_ERROR";
inline constexpr std::string_view IDS_POWER_SAVE = "IDS_POWER_SAVE";
inline constexpr std::string_view IDS_WARNING = "IDS_WARNING";
inline constexpr std::string_view IDS_POWER_OFF = "IDS_POWER_OFF";
inline constexpr std::string_view IDS_UNKNOWN = "IDS_UNKNOWN";
inline constexpr std::string_view IDS_ADR_INAC = "IDS_ADR_INAC";
inline constexpr std::string_view IDS_ADR_WIDE = "IDS_ADR_WIDE";
inline constexpr std::string_view IDS_TIMEOUT_INAC = "IDS_TIMEOUT_INAC";
inline constexpr std::string_view IDS_SAME_ADDRESS = "IDS_SAME_ADDRESS";
inline constexpr std::string_view IDS_ADR_TOTAL_KEY = "IDS_ADR_TOTAL_KEY";
inline constexpr std::string_view IDS_CONTEXTMENU = "IDS_CONTEXTMENU";
inline constexpr std::string_view IDS_USAGE = "IDS_USAGE";
inline constexpr std::string_view IDS_LOCK_ERROR = "IDS_LOCK_ERROR";
inline constexpr std::string_view IDS_SETTINGS_BAD = "IDS_SETTINGS_BAD";
inline constexpr std::string_view IDS_SETTINGS_NOT_SAVED = "IDS_SETTINGS_NOT_SAVED";
inline constexpr std::string_view IDS_NO_PRINTER = "IDS_NO_PRINTER";
inline constexpr std::string_view IDS_NOT_PRINTED = "IDS_NOT_PRINTED";
inline constexpr std::string_view IDS_PRINT_FAILED = "IDS_PRINT_FAILED";
inline constexpr std::string_view IDS_DNSSD_UNAVAILABLE = "IDS_DNSSD_UNAVAILABLE";
inline constexpr std::string_view IDS_DNSSD_NO_DAEMON = "IDS_DNSSD_NO_DAEMON";
inline constexpr std::string_view IDS_DNSSD_NO_ANSWER = "IDS_DNSSD_NO_ANSWER";
inline constexpr std::string_view IDS_SUPPLY_NOT_REPORTED = "IDS_SUPPLY_NOT_REPORTED";
inline constexpr std::string_view IDS_SUPPLY_SOME = "IDS_SUPPLY_SOME";
inline constexpr std::string_view IDS_SUPPLY_UNKNOWN = "IDS_SUPPLY_UNKNOWN";
inline constexpr std::string_view IDS_SUPPLY_PERCENT = "IDS_SUPPLY_PERCENT";
inline constexpr std::string_view IDS_SUPPLY_UNNAMED = "IDS_SUPPLY_UNNAMED";
inline constexpr std::string_view IDS_ALERT_NONE = "IDS_ALERT_NONE";
inline constexpr std::string_view IDS_ALERT_CRITICAL = "IDS_ALERT_CRITICAL";
inline constexpr std::string_view IDS_ALERT_WARNING = "IDS_ALERT_WARNING";
inline constexpr std::string_view IDS_ALERT_OTHER = "IDS_ALERT_OTHER";
inline constexpr std::string_view IDS_ALERT_CODE = "IDS_ALERT_CODE";
inline constexpr std::string_view IDS_TIP_LOW_SUPPLY = "IDS_TIP_LOW_SUPPLY";
inline constexpr std::string_view IDS_TIP_CRITICAL_ALERT = "IDS_TIP_CRITICAL_ALERT";

// Every key of section Message that the program reads by name.
inline constexpr std::string_view MESSAGE_KEYS[] = {
    IDS_APP_TITLE,
    IDS_DOUBLE,
    IDS_SELECT_ERROR,
    IDS_NOT_SUPPORT,
    IDS_FILE_NAME_LONG,
    IDS_FILE_OVER,
    IDS_SAME_FILE,
    IDS_DEFAULT,
    IDS_PAPER_A4,
    IDS_PAPER_LETTER,
    IDS_AUTO_SEL,
    IDS_VERSION,
    IDS_NEXT_FILE_PRINT,
    IDS_COMMUNICATION_ERROR,
    IDS_PRINTER_BUSY,
    IDS_LAB_FILENAME,
    IDS_LAB_PRINTER_NAME,
    IDS_LAB_CONNECTING,
    IDS_SEND_ERROR,
    IDS_SEND,
    IDS_PRINTED,
    IDS_CANCEL,
    IDS_NOTE_RESET,
    IDS_NOTE_LATE_CANCEL,
    IDS_NOTE_PRN_CANCEL,
    IDS_HDD_NOT_INST,
    IDS_FILESIZE_ERR,
    IDS_OPEN_ERR,
    IDS_OTHER_PRINTER,
    IDS_WAIT,
    IDS_PRINTER_OVER,
    IDS_SAME_PRINTER,
    IDS_READY,
    IDS_ERROR,
    IDS_POWER_SAVE,
    IDS_WARNING,
    IDS_POWER_OFF,
    IDS_UNKNOWN,
    IDS_ADR_INAC,
    IDS_ADR_WIDE,
    IDS_TIMEOUT_INAC,
    IDS_SAME_ADDRESS,
    IDS_ADR_TOTAL_KEY,
    IDS_CONTEXTMENU,
    IDS_USAGE,
    IDS_LOCK_ERROR,
    IDS_SETTINGS_BAD,
    IDS_SETTINGS_NOT_SAVED,
    IDS_NO_PRINTER,
    IDS_NOT_PRINTED,
    IDS_PRINT_FAILED,
    IDS_DNSSD_UNAVAILABLE,
    IDS_DNSSD_NO_DAEMON,
    IDS_DNSSD_NO_ANSWER,
    IDS_SUPPLY_NOT_REPORTED,
    IDS_SUPPLY_SOME,
    IDS_SUPPLY_UNKNOWN,
    IDS_SUPPLY_PERCENT,
    IDS_SUPPLY_UNNAMED,
    IDS_ALERT_NONE,
    IDS_ALERT_CRITICAL,
    IDS_ALERT_WARNING,
    IDS_ALERT_OTHER,
    IDS_ALERT_CODE,
    IDS_TIP_LOW_SUPPLY,
    IDS_TIP_CRITICAL_ALERT,
};

// Dialog-specific texts of IDD_TESSERA_DIALOG (context-menu items).
inline constexpr std::string_view IDS_SUPPORT_MODEL = "IDS_SUPPORT_MODEL";
// Like IDS_SUPPORT_MODEL, left out of MESSAGE_KEYS because it belongs to the dialog's section. The
// Message methods look in section Message only, so these two need a read that names the dialog's
// section.
inline constexpr std::string_view IDS_ABOUTBOX = "IDS_ABOUTBOX";

// IDD_ABOUTBOX
#define TSR_IDD_ABOUTBOX_CONTROLS(X)                                                               \
    X(kIcon, 1065, "IDC_ICON_APP", None)                                                           \
    X(kAppName, 1066, "IDC_LAB_APPNAME", Text)                                                     \
    X(kVersion, 1067, "IDC_LAB_VERSION", Text)                                                     \
    X(kCompany, 1068, "IDC_LAB_COMPANY", Text)                                                     \
    X(kOk, 1, "IDOK", Text)
// Must come before the DialogKeys that refers to it. Four of the five entries are Text and the
// icon is None, so ReadControlRects returns nothing for this dialog.
inline constexpr ControlKey IDD_ABOUTBOX_CONTROLS[] = {TSR_IDD_ABOUTBOX_CONTROLS(TSR_CONTROL_KEY)};
// The array converts to the span by itself and brings its length along, so adding a control to the
// list needs no count changed here.
inline constexpr DialogKeys IDD_ABOUTBOX{"IDD_ABOUTBOX", 100, IDD_ABOUTBOX_CONTROLS};

// IDD_TESSERA_DIALOG
#define TSR_IDD_TESSERA_DIALOG_CONTROLS(X)                                                         \
    X(kFilesGroup, 1087, "IDC_GBOX_FILE_NAME", Text)                                               \
    X(kFileList, 1060, "IDC_LIST_FILE_NAME", Rect)                                                 \
    X(kFileUp, 1062, "IDC_BTN_FUP", Rect)                                                          \
    X(kFileDown, 1063, "IDC_BTN_FDOWN", Rect)                                                      \
    X(kFileDel, 1025, "IDC_BTN_FILE_DEL", Text)                                                    \
    X(kFileAdd, 1021, "IDC_BTN_FILE_OPEN", Text)                                                   \
    X(kPrintersGroup, 1022, "IDC_GBOX_PRINTER_NAME", Text)                                         \
    X(kPrinterList, 1057, "IDC_LIST_PRN_NAME", Rect)                                               \
    X(kSelect, 1016, "IDC_BTN_SEARCH", Text)                                                       \
    X(kCopiesGroup, 1032, "IDC_GBOX_COPIES", Text)                                                 \
    X(kCopiesLabel, 1027, "IDC_LAB_NUMOF_COPIES", Text)                                            \
    X(kCopies, 1019, "IDC_EBOX_NUM_COPIES", Rect)                                                  \
    X(kCopiesUpDown, 1042, "IDC_SPIN_COPIES", None)                                                \
    X(kCopiesRange, 1094, "IDC_LAB_COPIES", Text)                                                  \
    X(kCollate, 1034, "IDC_CHBOX_COLLATE", Text)                                                   \
    X(kCopiesImage, 1036, "IDC_COPY_IMG", Rect)                                                    \
    X(kDelivery, 1072, "IDC_RBTN_DELIVERY", Text)                                                  \
    X(kTandem, 1071, "IDC_RBTN_TANDEM", Text)                                                      \
    X(kPasswordGroup, 1046, "IDC_GBOX_PASSWORD", Text)                                             \
    X(kPassword, 1044, "IDC_EBOX_PASSWORD", Rect)                                                  \
    X(kSavePassword, 1045, "IDC_CHBOX_SAVE_PASSWORD", Text)                                        \
    X(kDeptGroup, 1049, "IDC_GBOX_DEPCODE", Text)                                                  \
    X(kDeptLabel, 1028, "IDC_LAB_DEPID", Text)                                                     \
    X(kDeptCode, 1050, "IDC_EBOX_DEPID", Rect)                                                     \
    X(kCopiesEditor, 1048, "IDC_EBOX_COPIES_CELL", None)                                           \
    X(kShowDialog, 1047, "IDC_CHBOX_VIEW", Text)                                                   \
    X(kOption, 1051, "IDC_BTN_SETTING", Text)                                                      \
    X(kPrint, 1018, "IDOK", Text)                                                                  \
    X(kCancel, 1079, "IDCANCEL", Text)                                                             \
    X(kApply, 1052, "IDC_BTN_APPLY", Text)                                                         \
    X(kHelp, 1053, "IDC_BTN_HELP", Text)
// Of the 31 entries 21 are Text, 8 are Rect and 2 are None (kCopiesUpDown and kCopiesEditor),
// which bounds what the two readers can return.
inline constexpr ControlKey IDD_TESSERA_DIALOG_CONTROLS[] = {
    TSR_IDD_TESSERA_DIALOG_CONTROLS(TSR_CONTROL_KEY)};
// IDOK and IDCANCEL have the ids 1018 and 1079 here, not the 1 and 2 they have in other dialogs.
// KeyOf with id 1 returns an empty key for this dialog, so code shared between dialogs must not
// assume the standard numbers.
inline constexpr DialogKeys IDD_TESSERA_DIALOG{"IDD_TESSERA_DIALOG", 102,
                                               IDD_TESSERA_DIALOG_CONTROLS};
// The built-in widths add up to 380 pixels. Each record is read separately, so the list can mix
// translated and built-in columns.
inline constexpr ColumnKey IDC_LIST_PRN_NAME_COLUMNS[] = {
    {"IDC_LIST_PRN_NAME_MO", "Model Name", 150},
    {"IDC_LIST_PRN_NAME_LO", "Location", 80},
    {"IDC_LIST_PRN_NAME_PO", "Port", 100},
    {"IDC_LIST_PRN_NAME_CO", "Copies", 50},
};
// The priority column comes first here but last in IDC_LIST_SELECTED_COLUMNS, so a column index
// cannot be carried from one list to the other.
inline constexpr ColumnKey IDC_LIST_FILE_NAME_COLUMNS[] = {
    {"IDC_LIST_FILE_NAME_PR", "Priority", 60},
    {"IDC_LIST_FILE_NAME_FN", "File Name", 130},
};

// IDD_PRINT_EXE
#define TSR_IDD_PRINT_EXE_CONTROLS(X)                                                              \
    X(kPrinterLabel, 1010, "IDC_LAB_PRINTER_NAME", Text)                                           \
    X(kMessageLabel, 1015, "IDC_LAB_ERR_STRING", Rect)                                             \
    X(kRetry, 1081, "IDC_BTN_RETRY", Text)                                                         \
    X(kCancel, 2, "IDC_BTN_CANCEL", Text)
// kMessageLabel is the one Rect entry: the file can place it, but no text for it is read through
// this table.
inline constexpr ControlKey IDD_PRINT_EXE_CONTROLS[] = {
    TSR_IDD_PRINT_EXE_CONTROLS(TSR_CONTROL_KEY)};
// The cancel button has id 2 under the key IDC_BTN_CANCEL; IDD_PROGRESS uses that key with id
// 1079.
inline constexpr DialogKeys IDD_PRINT_EXE{"IDD_PRINT_EXE", 132, IDD_PRINT_EXE_CONTROLS};

// IDD_TESSERA_OPTION
#define TSR_IDD_TESSERA_OPTION_CONTROLS(X)                                                         \
    X(kPaperGroup, 1017, "IDC_GBOX_PAPERSIZE", Text)                                               \
    X(kPaper, 1020, "IDC_CBOX_PAPER_SIZE", Rect)                                                   \
    X(kTrayGroup, 1000, "IDC_GBOX_TRAY", Text)                                                     \
    X(kSourceLabel, 1001, "IDC_LAB_PAPER_SOURCE", Text)                                            \
    X(kSource, 1002, "IDC_CBOX_PAPER_SOURCE", Rect)                                                \
    X(kMediaLabel, 1003, "IDC_LAB_MEDIA_TYPE", Text)                                               \
    X(kMedia, 1004, "IDC_CBOX_MEDIA_TYPE", Rect)                                                   \
    X(kDuplexGroup, 1005, "IDC_GBOX_DUPLEX", Text)                                                 \
    X(kNone, 1007, "IDC_RBTN_NONE", Text)                                                          \
    X(kLongEdge, 1009, "IDC_RBTN_LONG_EDGE", Text)                                                 \
    X(kShortEdge, 1012, "IDC_RBTN_SHORT_EDGE", Text)                                               \
    X(kDuplexTypeLabel, 1040, "IDC_LAB_DUPLEX_TYPE", None)                                         \
    X(kDuplexType, 1041, "IDC_CBOX_DUPLEX_TYPE", None)                                             \
    X(kOk, 1, "IDOK", Text)                                                                        \
    X(kCancel, 2, "IDCANCEL", Text)                                                                \
    X(kApply, 1049, "IDC_BTN_SAVE", Text)
// The two duplex type entries are None, while the other combo boxes are Rect, so a record for
// kDuplexType in the language file would go unread by the control readers.
inline constexpr ControlKey IDD_TESSERA_OPTION_CONTROLS[] = {
    TSR_IDD_TESSERA_OPTION_CONTROLS(TSR_CONTROL_KEY)};
// kApply has the key IDC_BTN_SAVE here and IDC_BTN_APPLY in IDD_TESSERA_DIALOG. Its id 1049 is
// that dialog's kDeptGroup, so the enumerators of two dialogs cannot stand in for each other.
inline constexpr DialogKeys IDD_TESSERA_OPTION{"IDD_TESSERA_OPTION", 134,
                                               IDD_TESSERA_OPTION_CONTROLS};

// IDD_PROGRESS
#define TSR_IDD_PROGRESS_CONTROLS(X)                                                               \
    X(kFileImage, 1084, "IDC_STC_FILE_IMG", Rect)                                                  \
    X(kPrinterLabel, 1010, "IDC_LAB_PRINTER_NAME", Rect)                                           \
    X(kFileLabel, 1052, "IDC_LAB_FILENAME", Rect)                                                  \
    X(kBar, 1054, "IDC_PROGRESS", Rect)                                                            \
    X(kCancel, 1079, "IDC_BTN_CANCEL", Text)                                                       \
    X(kClose, 3, "IDC_BTN_CLOSE", Text)                                                            \
    X(kAutoClose, 1047, "IDC_CHBOX_VIEW", Text)
// kPrinterLabel has the same id and key as in IDD_PRINT_EXE but is Rect here and Text there, so a
// line copied between the two sections has the wrong format.
inline constexpr ControlKey IDD_PROGRESS_CONTROLS[] = {TSR_IDD_PROGRESS_CONTROLS(TSR_CONTROL_KEY)};
// Closing has its own id, 3, apart from cancelling with 1079, so the two buttons can be told apart
// by id.
inline constexpr DialogKeys IDD_PROGRESS{"IDD_PROGRESS", 135, IDD_PROGRESS_CONTROLS};

// IDD_SELECT_PRINTER
#define TSR_IDD_SELECT_PRINTER_CONTROLS(X)                                                         \
    X(kSelectedGroup, 1069, "IDC_SELECTED", Text)                                                  \
    X(kSelectedList, 1030, "IDC_LIST_SELECTED", Rect)                                              \
    X(kUp, 1059, "IDC_BTN_UP", Rect)                                                               \
    X(kDown, 1061, "IDC_BTN_DOWN", Rect)                                                           \
    X(kSelectedCount, 1053, "IDC_LAB_SELECTED", Text)                                              \
    X(kAdd, 1055, "IDC_BTN_ADD", Text)                                                             \
    X(kDelete, 1058, "IDC_BTN_DEL", Text)                                                          \
    X(kFoundGroup, 1070, "IDC_SEARCHED", Text)                                                     \
    X(kFoundList, 1068, "IDC_LIST_SEARCH", Rect)                                                   \
    X(kFoundCount, 1050, "IDC_LAB_RESULT", Text)                                                   \
    X(kSearch, 1016, "IDC_BTN_SEARCH", Text)                                                       \
    X(kSetting, 1056, "IDC_BTN_OPTION", Text)                                                      \
    X(kOk, 1, "IDOK", Text)                                                                        \
    X(kCancel, 2, "IDCANCEL", Text)
// kSetting has the key IDC_BTN_OPTION, whereas kOption of IDD_TESSERA_DIALOG has IDC_BTN_SETTING.
// The names cross over, so go by the key when editing a language file.
inline constexpr ControlKey IDD_SELECT_PRINTER_CONTROLS[] = {
    TSR_IDD_SELECT_PRINTER_CONTROLS(TSR_CONTROL_KEY)};
// kSearch shares both id 1016 and key IDC_BTN_SEARCH with kSelect of IDD_TESSERA_DIALOG; only the
// section separates their texts.
inline constexpr DialogKeys IDD_SELECT_PRINTER{"IDD_SELECT_PRINTER", 136,
                                               IDD_SELECT_PRINTER_CONTROLS};
// Matches the selected list below in its first three headers and widths, but under different keys,
// so a translation has to supply both sets.
inline constexpr ColumnKey IDC_LIST_SEARCH_COLUMNS[] = {
    {"IDC_LIST_SEARCH_MO", "Model Name", 140},
    {"IDC_LIST_SEARCH_LO", "Location", 80},
    {"IDC_LIST_SEARCH_PO", "Port", 110},
    {"IDC_LIST_SEARCH_ST", "Status", 60},
};
// The column keys begin with IDC_LIST_SELECT_, not with the list's own key IDC_LIST_SELECTED, so
// they cannot be formed by adding a suffix to the control's key.
inline constexpr ColumnKey IDC_LIST_SELECTED_COLUMNS[] = {
    {"IDC_LIST_SELECT_MO", "Model Name", 140},
    {"IDC_LIST_SELECT_LO", "Location", 80},
    {"IDC_LIST_SELECT_PO", "Port", 110},
    {"IDC_LIST_SELECT_PR", "Priority", 60},
};

// IDD_DLG_RESULT
#define TSR_IDD_DLG_RESULT_CONTROLS(X)                                                             \
    X(kList, 1082, "IDC_LIST_RESULT", Rect)                                                        \
    X(kAutoClose, 1047, "IDC_CHBOX_VIEW", Text)                                                    \
    X(kClose, 3, "IDC_BTN_CLOSE", Text)
// kAutoClose has the same id and key as in IDD_PROGRESS, yet its text is read from this dialog's
// section, so the two can be worded differently.
inline constexpr ControlKey IDD_DLG_RESULT_CONTROLS[] = {
    TSR_IDD_DLG_RESULT_CONTROLS(TSR_CONTROL_KEY)};
// The list is the only Rect entry; the check box and the button each need a full text record to
// change.
inline constexpr DialogKeys IDD_DLG_RESULT{"IDD_DLG_RESULT", 146, IDD_DLG_RESULT_CONTROLS};
// Two columns share a line here, so read across: model, location, port, file, status. The built-in
// widths add up to 620 pixels.
inline constexpr ColumnKey IDC_LIST_RESULT_COLUMNS[] = {
    {"IDC_LIST_RESULT_MO", "Model Name", 140}, {"IDC_LIST_RESULT_LO", "Location", 80},
    {"IDC_LIST_RESULT_PO", "Port", 110},       {"IDC_LIST_RESULT_FN", "File Name", 140},
    {"IDC_LIST_RESULT_ST", "Status", 150},
};

// IDD_SUPPORT_MODEL
#define TSR_IDD_SUPPORT_MODEL_CONTROLS(X)                                                          \
    X(kList, 1098, "IDC_LIST_SUPPORT", Rect)                                                       \
    X(kOk, 1, "IDOK", Text)
// Other dialogs also name a control kList, with other ids: 1082 in IDD_DLG_RESULT and 1078 in
// IDD_SEARCHSETTING. Each enum needs its own scope.
inline constexpr ControlKey IDD_SUPPORT_MODEL_CONTROLS[] = {
    TSR_IDD_SUPPORT_MODEL_CONTROLS(TSR_CONTROL_KEY)};
// IDOK is id 1 here, and the dialog lists no cancel button, so KeyOf with id 2 returns an empty
// key.
inline constexpr DialogKeys IDD_SUPPORT_MODEL{"IDD_SUPPORT_MODEL", 193, IDD_SUPPORT_MODEL_CONTROLS};
// The endings LO and PO head the columns Version and File here, not Location and Port as in the
// printer lists. Go by the header, not by the ending.
inline constexpr ColumnKey IDC_LIST_SUPPORT_COLUMNS[] = {
    {"IDC_LIST_SUPPORT_MO", "Model Name", 130},
    {"IDC_LIST_SUPPORT_LO", "Version", 50},
    {"IDC_LIST_SUPPORT_PO", "File", 200},
};

// IDD_SEARCHING
#define TSR_IDD_SEARCHING_CONTROLS(X)                                                              \
    X(kAnimation, 1085, "IDC_STC_SEARCH_IMG", Rect)                                                \
    X(kMessage, 1014, "IDC_STC_DLGSEARCHING", Text)                                                \
    X(kProgress, 1006, "IDC_PGS_SEARCH", Rect)                                                     \
    X(kAbort, 1086, "IDC_BTN_ABORT", Text)
// Two entries are Text and two Rect, so applying a translation in full takes both readers.
inline constexpr ControlKey IDD_SEARCHING_CONTROLS[] = {
    TSR_IDD_SEARCHING_CONTROLS(TSR_CONTROL_KEY)};
// The abort button has id 1086 and no entry uses 2, so code that looks for the usual cancel id
// finds nothing in this table.
inline constexpr DialogKeys IDD_SEARCHING{"IDD_SEARCHING", 201, IDD_SEARCHING_CONTROLS};

// IDD_SEARCHSETTING
#define TSR_IDD_SEARCHSETTING_CONTROLS(X)                                                          \
    X(kListFrame, 1038, "IDC_STC_DLGSERCHSETTING01", Rect)                                         \
    X(kUseList, 1031, "IDC_CHK_RANGE", Text)                                                       \
    X(kRange, 1033, "IDC_RDO_RANGE", Text)                                                         \
    X(kStart, 1023, "IDC_IPADDRESS_START", Rect)                                                   \
    X(kRangeDash, 1039, "IDC_STC_DLGSERCHSETTING02", Text)                                         \
    X(kEnd, 1024, "IDC_IPADDRESS_END", Rect)                                                       \
    X(kDirect, 1035, "IDC_RDO_DIRECT", Text)                                                       \
    X(kSingle, 1037, "IDC_IPADDRESS_DIRECT", Rect)                                                 \
    X(kAdd, 1026, "IDC_BTN_IPADD", Text)                                                           \
    X(kDelete, 1028, "IDC_BTN_IPDEL", Text)                                                        \
    X(kList, 1078, "IDC_LST_SEARCHIP", Rect)                                                       \
    X(kTimeoutLabel, 1073, "IDC_LAB_TIME_OUT", Text)                                               \
    X(kTimeout, 1029, "IDC_EDT_TIMEOUT", Rect)                                                     \
    X(kUpDown, 1042, "IDC_SPN_TIMEOUT", None)                                                      \
    X(kSecondsLabel, 1074, "IDC_LAB_SECONDS", Text)                                                \
    X(kOk, 1, "IDOK", Text)                                                                        \
    X(kCancel, 2, "IDCANCEL", Text)
// Of the 17 entries only kUpDown is None. Its id 1042 is also kCopiesUpDown in IDD_TESSERA_DIALOG,
// where the key is IDC_SPIN_COPIES.
inline constexpr ControlKey IDD_SEARCHSETTING_CONTROLS[] = {
    TSR_IDD_SEARCHSETTING_CONTROLS(TSR_CONTROL_KEY)};
// Two of its keys contain SERCH; a language file must use that spelling, or the record is not
// found and the template's values stay.
inline constexpr DialogKeys IDD_SEARCHSETTING{"IDD_SEARCHSETTING", 202, IDD_SEARCHSETTING_CONTROLS};

} // namespace tsr::keys
