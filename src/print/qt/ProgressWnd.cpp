#include "print/qt/ProgressWnd.h"

#include "app/LanguageFormat.h"
#include "print/windows/ProgressRules.h"
#include "qt/BitmapPainter.h"
#include "qt/Images.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

namespace tsr::ui {

namespace {

// The control ids, from the control list of keys::IDD_PROGRESS.
enum Id : int { TSR_IDD_PROGRESS_CONTROLS(TSR_CONTROL_ID) };

// A bar repaints at once on every change; eight senders report thousands of
// blocks a second, so the bar catches up at most ten times a second.
constexpr std::chrono::milliseconds kBarRefresh{100};

using qt::ControlKind;
// Close lies on Cancel and takes its place at the end; the check box only
// mirrors the setting and is never shown.
constexpr qt::ControlTemplate kControls[] = {
    {kFileImage, ControlKind::Custom, "", {8, 8, 32, 32}},
    {kPrinterLabel, ControlKind::Label, "", {46, 8, 196, 18}},
    {kFileLabel, ControlKind::Label, "", {46, 28, 196, 10}},
    {kBar, ControlKind::Progress, "", {46, 42, 196, 10}},
    {kCancel, ControlKind::PushButton, "Cancel", {192, 58, 50, 14}},
    {kClose, ControlKind::PushButton, "Close", {192, 58, 50, 14}, false},
    {kAutoClose, ControlKind::CheckBox, "", {8, 60, 100, 10}, false},
};
const qt::DialogTemplate kTemplate{keys::IDD_PROGRESS, "Printing", {0, 0, 250, 78}, "Arial", 9,
                                   kControls};

QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

CProgressWnd::CProgressWnd(const ProgressStart& start, const PrintWindowKit& kit,
                           DialogTexts& texts, Stage stage)
    : qt::CDialogFrame(kTemplate, nullptr, DeferredBuild{}), sender_(start.sender),
      ordinal_(start.ordinal), senderCount_(start.senderCount), autoClose_(kit.progressAutoClose),
      target_([this](const Message& m) { OnMessage(m); }, this) {
    Build(texts);
    setFixedSize(size());
    SetCloseLocked(true);
    Tile();

    fileFormat_ = texts.Message(keys::IDS_LAB_FILENAME);
    if (auto* label = controlAs<QLabel>(kFileLabel)) {
        label->setWordWrap(false);
    }
    SetControlText(
        kPrinterLabel,
        qt::WidgetText(FormatText(texts.Message(keys::IDS_LAB_PRINTER_NAME), start.printerText)));

    auto* cancel = controlAs<QPushButton>(kCancel);
    auto* close = controlAs<QPushButton>(kClose);
    // Enter presses nothing here.
    cancel->setAutoDefault(false);
    close->setAutoDefault(false);
    close->setEnabled(false);
    close->setVisible(false);
    barRefresh_.setSingleShot(true);
    barRefresh_.setInterval(kBarRefresh);
    connect(&barRefresh_, &QTimer::timeout, this,
            [this] { controlAs<QProgressBar>(kBar)->setValue(position_); });
    SetBar(0);
    connect(cancel, &QPushButton::clicked, this, &CProgressWnd::Cancel);
    connect(close, &QPushButton::clicked, this, &CProgressWnd::CloseNow);

    animation_.setInterval(kProgressAnimationStep);
    connect(&animation_, &QTimer::timeout, this, [this] {
        frame_ = NextProgressFrame(frame_);
        ShowFrame();
    });
    ShowFrame();
    animation_.start();

    if (stage == Stage::Connecting) {
        // Nothing to cancel until the sender has its printer.
        SetControlText(kFileLabel, qt::WidgetText(texts.Message(keys::IDS_LAB_CONNECTING)));
        cancel->setEnabled(false);
    } else {
        ShowSending(start);
    }
}

void CProgressWnd::ShowSending(const ProgressStart& start) {
    ShowFile(start.filePath);
    controlAs<QCheckBox>(kAutoClose)->setChecked(start.autoClose == 1);
    auto* cancel = controlAs<QPushButton>(kCancel);
    cancel->setEnabled(true);
    cancel->setFocus();
}

bool CProgressWnd::Begin(const ProgressStart& start) {
    ShowSending(start);
    return start.sender.post(WM_PRN_PROGRESS_READY, 0, handle().toLParam());
}

CProgressWnd::~CProgressWnd() {
    FreeWindowMessages(target_.close());
}

namespace {

// The frame of the last progress window the window manager framed: the next
// window is placed with it before its own frame is known. GUI thread only.
FrameMargins lastFrame;

} // namespace

// The window manager frames the window only once it has mapped it, and Qt
// learns the frame from the move that follows; until then the place is
// worked out with the last frame seen, and event() tiles again when the
// window's own frame turns up.
void CProgressWnd::Tile() {
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->availableGeometry();
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    FrameMargins margins{client.left() - frame.left(), client.top() - frame.top(),
                         frame.right() - client.right(), frame.bottom() - client.bottom()};
    if (margins == FrameMargins{}) {
        margins = lastFrame;
    } else {
        lastFrame = margins;
    }
    tiledFrame_ = frame.size() - client.size();
    const Point origin =
        ProgressWindowOrigin({area.x(), area.y(), area.width(), area.height()}, client.width(),
                             client.height(), margins, ordinal_, senderCount_);
    // The frame's corner, or where the frame will go once the window manager
    // has framed the window.
    move(origin.x, origin.y);
}

bool CProgressWnd::event(QEvent* event) {
    const bool handled = qt::CDialogFrame::event(event);
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
        frameGeometry().size() - geometry().size() != tiledFrame_) {
        Tile();
    }
    return handled;
}

void CProgressWnd::OnMessage(const Message& message) {
    switch (message.id) {
    case WM_PRN_PROGRESS: {
        const auto sent = message.lParam < 0 ? 0 : static_cast<std::uint64_t>(message.lParam);
        if (const auto percent = ProgressPercent(message.wParam, sent)) {
            ShowPosition(*percent);
        }
        break;
    }
    case WM_PRN_FILE_NAME:
        if (const auto* path = reinterpret_cast<const PathText*>(message.wParam)) {
            ShowFile(path->view());
        }
        SetBar(0);
        break;
    case WM_PRN_CANCEL_ENABLE:
        controlAs<QPushButton>(kCancel)->setEnabled(true);
        break;
    case WM_PRN_FINISHED:
        Finish();
        break;
    case WM_PRN_CANCEL:
        CloseNow();
        break;
    default:
        break;
    }
}

void CProgressWnd::ShowFile(std::string_view path) {
    auto* label = controlAs<QLabel>(kFileLabel);
    const QFontMetrics metrics(label->font());
    const std::string text = FileNameLabel(
        fileFormat_, path,
        [&metrics](std::string_view t) { return metrics.horizontalAdvance(Text(t)); },
        label->width());
    SetControlText(kFileLabel, qt::WidgetText(text));
}

QWidget* CProgressWnd::MakeCustomControl(const qt::ControlTemplate& control) {
    if (control.id != kFileImage) {
        return nullptr;
    }
    return new CBitmapPicture(qt::image::FirstProgressFrame, BitmapFit::NaturalSize, this);
}

void CProgressWnd::ShowPosition(int percent) {
    position_ = percent;
    if (!barRefresh_.isActive()) {
        controlAs<QProgressBar>(kBar)->setValue(position_);
        barRefresh_.start();
    }
}

// At once, and nothing left for the refresh to catch up on.
void CProgressWnd::SetBar(int percent) {
    position_ = percent;
    barRefresh_.stop();
    controlAs<QProgressBar>(kBar)->setValue(position_);
}

void CProgressWnd::ShowFrame() {
    if (auto* picture = controlAs<CBitmapPicture>(kFileImage)) {
        picture->setBitmap(qt::image::FirstProgressFrame + frame_);
    }
}

void CProgressWnd::Cancel() {
    controlAs<QPushButton>(kCancel)->setEnabled(false);
    sender_.post(WM_PRN_CANCEL);
}

void CProgressWnd::Finish() {
    if (autoClose_ != nullptr && autoClose_->load() == 1) {
        CloseNow();
        return;
    }
    auto* cancel = controlAs<QPushButton>(kCancel);
    auto* close = controlAs<QPushButton>(kClose);
    close->setEnabled(true);
    close->setVisible(true);
    cancel->setEnabled(false);
    cancel->setVisible(false);
    closingAllowed_ = true;
    animation_.stop();
    SetCloseLocked(false);
    close->setFocus();
    SetBar(100);
}

void CProgressWnd::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Enter:
    case Qt::Key_Return:
        event->accept();
        return;
    default:
        qt::CDialogFrame::keyPressEvent(event);
    }
}

// The title bar's close comes here once the lock is off.
void CProgressWnd::reject() {
    if (closingAllowed_) {
        CloseNow();
    }
}

void CProgressWnd::CloseNow() {
    if (finished_) {
        return;
    }
    finished_ = true;
    animation_.stop();
    barRefresh_.stop();
    FreeWindowMessages(target_.close());
    qt::CDialogFrame::done(QDialog::Rejected);
}

std::unique_ptr<IHostedWindow> OpenProgressWindow(const PrintWindowKit& kit,
                                                  const ProgressStart& start) {
    DialogTexts texts(kit.languageFile, keys::IDD_PROGRESS.section);
    auto window = std::make_unique<CProgressWnd>(start, kit, texts);
    if (!window->Begin(start)) {
        return nullptr;
    }
    window->show();
    return window;
}

std::unique_ptr<CProgressWnd> OpenConnectingWindow(const PrintWindowKit& kit,
                                                   const SenderWindowStart& start) {
    ProgressStart progress;
    progress.sender = start.sender;
    progress.printerText = start.printerText;
    progress.ordinal = start.ordinal;
    progress.senderCount = start.senderCount;
    DialogTexts texts(kit.languageFile, keys::IDD_PROGRESS.section);
    auto window =
        std::make_unique<CProgressWnd>(progress, kit, texts, CProgressWnd::Stage::Connecting);
    window->show();
    return window;
}

} // namespace tsr::ui
