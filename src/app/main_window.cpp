/*
 * Builds the fixed-size window that switches the service pooler on and off and shows its state in
 * Label1. The constructor lays out the panel, labels and button, configures the pooler from the
 * settings and starts a 50 ms timer. The timer's first tick stops it and calls Button1Click, so
 * the service is switched on once the event loop runs. Button1Click reads the pooler's Active
 * state to choose the direction, and ShowState sets Label1's text and colour to match. The window
 * owns the pooler and releases it in its destructor body, which runs before QWidget deletes the
 * child widgets.
 */
#include "app/main_window.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "app/md.h"
#include "app/service_setup.h"

namespace quitandeiro {
namespace {

// Client area in pixels. The panel fills all of it, and the labels span its full width.
constexpr int kClientWidth = 664;
constexpr int kClientHeight = 206;
// Gap between Label2 and the top edge, and between Label1 and the bottom edge.
constexpr int kLabelMargin = 20;

// Label1's text colour: green while the service runs, red otherwise (see ShowState).
const QColor kRed(255, 0, 0);
const QColor kGreen(0, 128, 0);

// Tahoma where it is installed, else the desktop's sans-serif font.
QFont WindowFont(int pixel_size, bool bold) {
  QFont font = QFontDatabase::families().contains(QStringLiteral("Tahoma"))
                   ? QFont(QStringLiteral("Tahoma"))
                   : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  // Pixel size rather than point size, so the text keeps to the fixed pixel geometry used below.
  font.setPixelSize(pixel_size);
  font.setBold(bold);
  return font;
}

// A bold label with its text centred both ways; the caller sets its geometry.
QLabel* CenteredLabel(QWidget* parent, const QString& text, int pixel_size) {
  auto* label = new QLabel(text, parent);
  label->setFont(WindowFont(pixel_size, true));
  label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  return label;
}

}  // namespace

// The hints keep the title bar, the system menu, and the minimise and close buttons but leave out
// maximise. Together with setFixedSize, this means the window can't be resized.
TMenuPrincipalForm1::TMenuPrincipalForm1(const TAppSettings& settings, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      pooler_(std::make_unique<TRESTServicePooler>()) {
  setWindowTitle(QStringLiteral("Quitandeiro - Vila Corvo"));
  setFixedSize(kClientWidth, kClientHeight);
  setFont(WindowFont(11, false));
  // The window background takes the palette's button colour. It is painted only because
  // autoFillBackground is set.
  QPalette face = palette();
  face.setColor(QPalette::Window, face.color(QPalette::Button));
  setPalette(face);
  setAutoFillBackground(true);

  Panel1 = new QFrame(this);
  Panel1->setGeometry(0, 0, kClientWidth, kClientHeight);
  QPalette light = Panel1->palette();
  light.setColor(QPalette::Window, light.color(QPalette::Midlight));
  Panel1->setPalette(light);
  Panel1->setAutoFillBackground(true);

  Label1 = CenteredLabel(Panel1, QString::fromUtf8(kTextInactive), 19);
  // The height comes from the size hint with the inactive text. For example, a hint of 23 pixels
  // puts the label's top at 206 - 20 - 23 = 163.
  const int label1_height = Label1->sizeHint().height();
  Label1->setGeometry(0, kClientHeight - kLabelMargin - label1_height, kClientWidth, label1_height);
  Label2 =
      CenteredLabel(Panel1, QString::fromUtf8("Não fechar e não desativar este aplicativo"), 21);
  Label2->setGeometry(0, kLabelMargin, kClientWidth, Label2->sizeHint().height());
  // Adds the red colour to match the inactive text Label1 was created with.
  ShowState(kTextInactive, false);

  Button1 = new QPushButton(QStringLiteral("Ativar/Desativar"), Panel1);
  Button1->setGeometry(259, 85, 145, 41);
  QObject::connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

  // Parented to the window, so Qt deletes it with the window. It isn't single-shot, so Timer1Timer
  // has to stop it.
  Timer1 = new QTimer(this);
  Timer1->setInterval(50);
  QObject::connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

  // This already sets the server method class; FormCreate then sets the same class again.
  ConfigureRESTServicePooler(*pooler_, settings);
  FormCreate();

  // Centres the window on the available area of its screen. When screen() is null, the position is
  // left to the window system.
  if (QScreen* desktop = screen())
    move(desktop->availableGeometry().center() - QPoint(kClientWidth / 2, kClientHeight / 2));
  // The first timeout can only arrive once the event loop runs, which is after RunWindow calls
  // show.
  Timer1->start();
}

// The pooler goes first, closing its listener, while the window still exists.
TMenuPrincipalForm1::~TMenuPrincipalForm1() {
  pooler_.reset();
}

void TMenuPrincipalForm1::FormCreate() {
  pooler_->SetServerMethodClass(TMDClass());
}

void TMenuPrincipalForm1::ShowState(const char* text, bool active) {
  Label1->setText(QString::fromUtf8(text));
  QPalette colours = Label1->palette();
  colours.setColor(QPalette::WindowText, active ? kGreen : kRed);
  Label1->setPalette(colours);
}

void TMenuPrincipalForm1::Button1Click() {
  Label1->setText(QString::fromUtf8(kTextConnecting));
  // Painted before the switch, which may take a while. Clicks wait, so that the switch is
  // not entered twice.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  // Active() decides the direction. A running service is shown as inactive first and then stopped.
  if (pooler_->Active()) {
    ShowState(kTextInactive, false);
    pooler_->SetActive(false);
    return;
  }
  // The label turns green before the start is tried. If SetActive(true) throws, the catch resets
  // both the label and the pooler.
  ShowState(kTextActive, true);
  try {
    pooler_->SetActive(true);
  } catch (const std::exception&) {
    // A port in use, for example: the window shows the service as off; no dialog.
    ShowState(kTextInactive, false);
    pooler_->SetActive(false);
  }
}

void TMenuPrincipalForm1::Timer1Timer() {
  // Stopped before the click runs, so the processEvents call inside Button1Click can't deliver
  // another timeout and switch a second time.
  Timer1->stop();
  Button1Click();
}

int RunWindow(int& argc, char** argv, const TAppSettings& settings) {
  // The QApplication must exist before any widget. The window is declared after it, so the window
  // is destroyed first when this function returns.
  QApplication application(argc, argv);
  TMenuPrincipalForm1 MenuPrincipalForm1(settings);
  MenuPrincipalForm1.show();
  return QApplication::exec();
}

}  // namespace quitandeiro
