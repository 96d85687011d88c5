#pragma once
// The language file's keys: every message key, and for each dialog its
// section, template number, the controls that take a text and a rectangle,
// the controls that take a rectangle only, and its list columns (key,
// built-in header, built-in width; all columns are left-aligned).
//
// The tables follow the dialog templates: a control added to a template
// needs its key here.

#include <span>
#include <string_view>

namespace tsr::keys {

struct ControlKey {
    int id;
    std::string_view key;
};

struct ColumnKey {
    std::string_view key;
    std::string_view header; // used when the key does not read
    int width;               // pixels; used when the key does not read
};

struct DialogKeys {
    std::string_view section;
    int templateId;
    std::span<const ControlKey> texts; // text-and-rectangle records
    std::span<const ControlKey> rects; // rectangle records
};

inline constexpr std::string_view ID_TITLE = "ID_TITLE";
inline constexpr std::string_view ID_FONT = "ID_FONT";

// Section Message.
inline constexpr std::string_view MESSAGE_SECTION = "Message";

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
inline constexpr std::string_view IDS_VERSION = "IDS_VERSION";
inline constexpr std::string_view IDS_NEXT_FILE_PRINT = "IDS_NEXT_FILE_PRINT";
inline constexpr std::string_view IDS_COMMUNICATION_ERROR = "IDS_COMMUNICATION_ERROR";
inline constexpr std::string_view IDS_PRINTER_BUSY = "IDS_PRINTER_BUSY";
inline constexpr std::string_view IDS_LAB_FILENAME = "IDS_LAB_FILENAME";
inline constexpr std::string_view IDS_LAB_PRINTER_NAME = "IDS_LAB_PRINTER_NAME";
inline constexpr std::string_view IDS_LAB_CONNECTING = "IDS_LAB_CONNECTING";
inline constexpr std::string_view IDS_SEND_ERROR = "IDS_SEND_ERROR";
inline constexpr std::string_view IDS_SEND = "IDS_SEND";
inline constexpr std::string_view IDS_PRINTED = "IDS_PRINTED";
inline constexpr std::string_view IDS_CANCEL = "IDS_CANCEL";
inline constexpr std::string_view IDS_NOTE_RESET = "IDS_NOTE_RESET";
inline constexpr std::string_view IDS_NOTE_LATE_CANCEL = "IDS_NOTE_LATE_CANCEL";
inline constexpr std::string_view IDS_NOTE_PRN_CANCEL = "IDS_NOTE_PRN_CANCEL";
inline constexpr std::string_view IDS_HDD_NOT_INST = "IDS_HDD_NOT_INST";
inline constexpr std::string_view IDS_FILESIZE_ERR = "IDS_FILESIZE_ERR";
inline constexpr std::string_view IDS_OPEN_ERR = "IDS_OPEN_ERR";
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
};

// Dialog-specific texts of IDD_TESSERA_DIALOG (context-menu items).
inline constexpr std::string_view IDS_SUPPORT_MODEL = "IDS_SUPPORT_MODEL";
inline constexpr std::string_view IDS_ABOUTBOX = "IDS_ABOUTBOX";

// IDD_ABOUTBOX
inline constexpr ControlKey IDD_ABOUTBOX_TEXTS[] = {
    {1, "IDOK"},
    {1066, "IDC_LAB_APPNAME"},
    {1068, "IDC_LAB_COMPANY"},
    {1067, "IDC_LAB_VERSION"},
};
inline constexpr DialogKeys IDD_ABOUTBOX{"IDD_ABOUTBOX", 100, IDD_ABOUTBOX_TEXTS, {}};

// IDD_TESSERA_DIALOG
inline constexpr ControlKey IDD_TESSERA_DIALOG_TEXTS[] = {
    {1018, "IDOK"},
    {1079, "IDCANCEL"},
    {1051, "IDC_BTN_SETTING"},
    {1052, "IDC_BTN_APPLY"},
    {1021, "IDC_BTN_FILE_OPEN"},
    {1016, "IDC_BTN_SEARCH"},
    {1047, "IDC_CHBOX_VIEW"},
    {1034, "IDC_CHBOX_COLLATE"},
    {1045, "IDC_CHBOX_SAVE_PASSWORD"},
    {1022, "IDC_GBOX_PRINTER_NAME"},
    {1032, "IDC_GBOX_COPIES"},
    {1027, "IDC_LAB_NUMOF_COPIES"},
    {1087, "IDC_GBOX_FILE_NAME"},
    {1046, "IDC_GBOX_PASSWORD"},
    {1071, "IDC_RBTN_TANDEM"},
    {1072, "IDC_RBTN_DELIVERY"},
    {1025, "IDC_BTN_FILE_DEL"},
    {1053, "IDC_BTN_HELP"},
    {1094, "IDC_LAB_COPIES"},
    {1049, "IDC_GBOX_DEPCODE"},
    {1028, "IDC_LAB_DEPID"},
};
inline constexpr ControlKey IDD_TESSERA_DIALOG_RECTS[] = {
    {1019, "IDC_EBOX_NUM_COPIES"}, {1044, "IDC_EBOX_PASSWORD"},  {1036, "IDC_COPY_IMG"},
    {1057, "IDC_LIST_PRN_NAME"},   {1060, "IDC_LIST_FILE_NAME"}, {1062, "IDC_BTN_FUP"},
    {1063, "IDC_BTN_FDOWN"},       {1050, "IDC_EBOX_DEPID"},
};
inline constexpr DialogKeys IDD_TESSERA_DIALOG{"IDD_TESSERA_DIALOG", 102, IDD_TESSERA_DIALOG_TEXTS,
                                               IDD_TESSERA_DIALOG_RECTS};
inline constexpr ColumnKey IDC_LIST_PRN_NAME_COLUMNS[] = {
    {"IDC_LIST_PRN_NAME_MO", "Model Name", 150},
    {"IDC_LIST_PRN_NAME_LO", "Location", 80},
    {"IDC_LIST_PRN_NAME_PO", "Port", 100},
    {"IDC_LIST_PRN_NAME_CO", "Copies", 50},
};
inline constexpr ColumnKey IDC_LIST_FILE_NAME_COLUMNS[] = {
    {"IDC_LIST_FILE_NAME_PR", "Priority", 60},
    {"IDC_LIST_FILE_NAME_FN", "File Name", 130},
};

// IDD_PRINT_EXE
inline constexpr ControlKey IDD_PRINT_EXE_TEXTS[] = {
    {1081, "IDC_BTN_RETRY"},
    {2, "IDC_BTN_CANCEL"},
    {1010, "IDC_LAB_PRINTER_NAME"},
};
inline constexpr ControlKey IDD_PRINT_EXE_RECTS[] = {
    {1015, "IDC_LAB_ERR_STRING"},
};
inline constexpr DialogKeys IDD_PRINT_EXE{"IDD_PRINT_EXE", 132, IDD_PRINT_EXE_TEXTS,
                                          IDD_PRINT_EXE_RECTS};

// IDD_TESSERA_OPTION
inline constexpr ControlKey IDD_TESSERA_OPTION_TEXTS[] = {
    {1, "IDOK"},
    {2, "IDCANCEL"},
    {1049, "IDC_BTN_SAVE"},
    {1000, "IDC_GBOX_TRAY"},
    {1003, "IDC_LAB_MEDIA_TYPE"},
    {1017, "IDC_GBOX_PAPERSIZE"},
    {1007, "IDC_RBTN_NONE"},
    {1009, "IDC_RBTN_LONG_EDGE"},
    {1012, "IDC_RBTN_SHORT_EDGE"},
    {1005, "IDC_GBOX_DUPLEX"},
    {1001, "IDC_LAB_PAPER_SOURCE"},
};
inline constexpr ControlKey IDD_TESSERA_OPTION_RECTS[] = {
    {1020, "IDC_CBOX_PAPER_SIZE"},
    {1002, "IDC_CBOX_PAPER_SOURCE"},
    {1004, "IDC_CBOX_MEDIA_TYPE"},
};
inline constexpr DialogKeys IDD_TESSERA_OPTION{"IDD_TESSERA_OPTION", 134, IDD_TESSERA_OPTION_TEXTS,
                                               IDD_TESSERA_OPTION_RECTS};

// IDD_PROGRESS
inline constexpr ControlKey IDD_PROGRESS_TEXTS[] = {
    {3, "IDC_BTN_CLOSE"},
    {1079, "IDC_BTN_CANCEL"},
    {1047, "IDC_CHBOX_VIEW"},
};
inline constexpr ControlKey IDD_PROGRESS_RECTS[] = {
    {1052, "IDC_LAB_FILENAME"},
    {1010, "IDC_LAB_PRINTER_NAME"},
    {1054, "IDC_PROGRESS"},
    {1084, "IDC_STC_FILE_IMG"},
};
inline constexpr DialogKeys IDD_PROGRESS{"IDD_PROGRESS", 135, IDD_PROGRESS_TEXTS,
                                         IDD_PROGRESS_RECTS};

// IDD_SELECT_PRINTER
inline constexpr ControlKey IDD_SELECT_PRINTER_TEXTS[] = {
    {1, "IDOK"},
    {2, "IDCANCEL"},
    {1050, "IDC_LAB_RESULT"},
    {1056, "IDC_BTN_OPTION"},
    {1016, "IDC_BTN_SEARCH"},
    {1055, "IDC_BTN_ADD"},
    {1058, "IDC_BTN_DEL"},
    {1053, "IDC_LAB_SELECTED"},
    {1069, "IDC_SELECTED"},
    {1070, "IDC_SEARCHED"},
};
inline constexpr ControlKey IDD_SELECT_PRINTER_RECTS[] = {
    {1059, "IDC_BTN_UP"},
    {1061, "IDC_BTN_DOWN"},
    {1068, "IDC_LIST_SEARCH"},
    {1030, "IDC_LIST_SELECTED"},
};
inline constexpr DialogKeys IDD_SELECT_PRINTER{"IDD_SELECT_PRINTER", 136, IDD_SELECT_PRINTER_TEXTS,
                                               IDD_SELECT_PRINTER_RECTS};
inline constexpr ColumnKey IDC_LIST_SEARCH_COLUMNS[] = {
    {"IDC_LIST_SEARCH_MO", "Model Name", 140},
    {"IDC_LIST_SEARCH_LO", "Location", 80},
    {"IDC_LIST_SEARCH_PO", "Port", 110},
    {"IDC_LIST_SEARCH_ST", "Status", 60},
};
inline constexpr ColumnKey IDC_LIST_SELECTED_COLUMNS[] = {
    {"IDC_LIST_SELECT_MO", "Model Name", 140},
    {"IDC_LIST_SELECT_LO", "Location", 80},
    {"IDC_LIST_SELECT_PO", "Port", 110},
    {"IDC_LIST_SELECT_PR", "Priority", 60},
};

// IDD_DLG_RESULT
inline constexpr ControlKey IDD_DLG_RESULT_TEXTS[] = {
    {3, "IDC_BTN_CLOSE"},
    {1047, "IDC_CHBOX_VIEW"},
};
inline constexpr ControlKey IDD_DLG_RESULT_RECTS[] = {
    {1082, "IDC_LIST_RESULT"},
};
inline constexpr DialogKeys IDD_DLG_RESULT{"IDD_DLG_RESULT", 146, IDD_DLG_RESULT_TEXTS,
                                           IDD_DLG_RESULT_RECTS};
inline constexpr ColumnKey IDC_LIST_RESULT_COLUMNS[] = {
    {"IDC_LIST_RESULT_MO", "Model Name", 140}, {"IDC_LIST_RESULT_LO", "Location", 80},
    {"IDC_LIST_RESULT_PO", "Port", 110},       {"IDC_LIST_RESULT_FN", "File Name", 140},
    {"IDC_LIST_RESULT_ST", "Status", 150},
};

// IDD_SUPPORT_MODEL
inline constexpr ControlKey IDD_SUPPORT_MODEL_TEXTS[] = {
    {1, "IDOK"},
};
inline constexpr ControlKey IDD_SUPPORT_MODEL_RECTS[] = {
    {1098, "IDC_LIST_SUPPORT"},
};
inline constexpr DialogKeys IDD_SUPPORT_MODEL{"IDD_SUPPORT_MODEL", 193, IDD_SUPPORT_MODEL_TEXTS,
                                              IDD_SUPPORT_MODEL_RECTS};
inline constexpr ColumnKey IDC_LIST_SUPPORT_COLUMNS[] = {
    {"IDC_LIST_SUPPORT_MO", "Model Name", 130},
    {"IDC_LIST_SUPPORT_LO", "Version", 50},
    {"IDC_LIST_SUPPORT_PO", "File", 200},
};

// IDD_SEARCHING
inline constexpr ControlKey IDD_SEARCHING_TEXTS[] = {
    {1086, "IDC_BTN_ABORT"},
    {1014, "IDC_STC_DLGSEARCHING"},
};
inline constexpr ControlKey IDD_SEARCHING_RECTS[] = {
    {1006, "IDC_PGS_SEARCH"},
    {1085, "IDC_STC_SEARCH_IMG"},
};
inline constexpr DialogKeys IDD_SEARCHING{"IDD_SEARCHING", 201, IDD_SEARCHING_TEXTS,
                                          IDD_SEARCHING_RECTS};

// IDD_SEARCHSETTING
inline constexpr ControlKey IDD_SEARCHSETTING_TEXTS[] = {
    {1, "IDOK"},
    {2, "IDCANCEL"},
    {1031, "IDC_CHK_RANGE"},
    {1033, "IDC_RDO_RANGE"},
    {1035, "IDC_RDO_DIRECT"},
    {1026, "IDC_BTN_IPADD"},
    {1028, "IDC_BTN_IPDEL"},
    {1073, "IDC_LAB_TIME_OUT"},
    {1074, "IDC_LAB_SECONDS"},
    {1039, "IDC_STC_DLGSERCHSETTING02"},
};
inline constexpr ControlKey IDD_SEARCHSETTING_RECTS[] = {
    {1023, "IDC_IPADDRESS_START"}, {1024, "IDC_IPADDRESS_END"},
    {1029, "IDC_EDT_TIMEOUT"},     {1037, "IDC_IPADDRESS_DIRECT"},
    {1078, "IDC_LST_SEARCHIP"},    {1038, "IDC_STC_DLGSERCHSETTING01"},
};
inline constexpr DialogKeys IDD_SEARCHSETTING{"IDD_SEARCHSETTING", 202, IDD_SEARCHSETTING_TEXTS,
                                              IDD_SEARCHSETTING_RECTS};

} // namespace tsr::keys
