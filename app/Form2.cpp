// The setup window: every control at its place, with its text, initial state
// and settings, and its events wired to the program's handlers.
#include "app/Form2.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "app/level_meter.h"
#include "app/sliders.h"
#include "app/startup.h"
#include "app/tick.h"
#include "app/volume_slider.h"
#include "app/window_icon.h"
#include "platform/backend_registry.h"
#include "platform/toolkit/toolkit.h"
#include "platform/wave_timeline.h"
#include "wave/loopback.h"
#include "wave/record_playback.h"

SetupWindow* Form2 = nullptr;

namespace {

// The layout is designed in twips: 15 twips make one device-independent
// pixel (96 dots per inch), which Qt scales to the screen's density.
constexpr int Px(int twips) { return twips / 15; }

QRect Twips(int left, int top, int width, int height) {
  return QRect(Px(left), Px(top), Px(width), Px(height));
}

QLabel* MakeLabel(QWidget* parent, const char* text, QRect geometry) {
  auto* label = new QLabel(QString::fromLatin1(text), parent);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setGeometry(geometry);
  return label;
}

LevelMeter* MakeLevelMeter(QWidget* parent, QRect geometry) {
  auto* meter = new LevelMeter(parent);
  meter->setRange(0, 100);
  meter->setValue(0);
  meter->setGeometry(geometry);
  return meter;
}

VolumeSlider* MakeSlider(QWidget* parent, QRect geometry) {
  auto* slider = new VolumeSlider(parent);
  slider->setRange(0, 10);
  slider->setSingleStep(1);
  slider->setPageStep(5);
  slider->setValue(0);
  slider->setTickPosition(QSlider::TicksBelow);
  slider->setTickInterval(1);
  slider->setGeometry(geometry);
  return slider;
}

QPushButton* MakeButton(QWidget* parent, const char* caption, QRect geometry) {
  auto* button = new QPushButton(QString::fromLatin1(caption), parent);
  button->setAutoDefault(false);
  button->setGeometry(geometry);
  return button;
}

}  // namespace

SetupWindow::SetupWindow(QWidget* parent) : QMainWindow(parent) {
  Form2 = this;
  platform::SetMessageBoxOwner(this);
  setObjectName(QStringLiteral("Form2"));
  setWindowTitle(QStringLiteral("Velmora Microphone Setup Utility"));
  setWindowIcon(VelmoraWindowIcon());
  // Fixed layout: the window can be minimised but not resized or maximised.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);

  // The layout was designed for an 8-point dialog font; the instruction text
  // fits its band in two lines only at that size.
  QFont designFont = font();
  designFont.setPointSize(8);
  setFont(designFont);

  CreateMenus();
  CreateControls();
  SetTabOrder();
  ConnectEvents();

  layout()->setSizeConstraint(QLayout::SetFixedSize);
  adjustSize();
  CentreOnScreen();

  Timer1->start();
}

SetupWindow::~SetupWindow() {
  if (Form2 == this) Form2 = nullptr;
}

void SetupWindow::CreateMenus() {
  mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
  mnuFile->setObjectName(QStringLiteral("mnuFile"));
  mnuExit = mnuFile->addAction(QStringLiteral("E&xit"));
  mnuExit->setObjectName(QStringLiteral("mnuExit"));

  mnuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
  mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
  mnuOnlineHelp = mnuHelp->addAction(QStringLiteral("More on &Microphone settings..."));
  mnuOnlineHelp->setObjectName(QStringLiteral("mnuOnlineHelp"));
}

void SetupWindow::CreateControls() {
  // The client area, below the menu bar.
  auto* client = new QWidget(this);
  client->setFixedSize(Px(6870), Px(5220));
  setCentralWidget(client);

  Frame1 = new QFrame(client);
  Frame1->setFrameStyle(QFrame::Box | QFrame::Sunken);
  Frame1->setGeometry(Twips(0, 0, 6855, 5175));

  QWidget* f = Frame1;
  Lbl_1 = MakeLabel(f, "Microphone Sensitivity Level", Twips(600, 240, 5535, 255));
  ProgressBar1 = MakeLevelMeter(f, Twips(720, 720, 5295, 255));
  sldrMicVol = MakeSlider(f, Twips(600, 1080, 5535, 375));
  Label8 = MakeLabel(f, "Less", Twips(120, 1200, 615, 375));
  Label5 = MakeLabel(f, "More", Twips(6240, 1200, 495, 375));
  Lbl_2 = MakeLabel(f, "Master Volume (CD Audio and MIDI)", Twips(600, 1680, 5535, 255));
  sldrOutVol = MakeSlider(f, Twips(600, 2160, 5535, 375));
  Label9 = MakeLabel(f, "Low", Twips(120, 2280, 615, 375));
  Label6 = MakeLabel(f, "High", Twips(6240, 2280, 495, 375));
  Label1 = MakeLabel(f, "Wave Volume (Windows sound effects and .WAV files)",
                     Twips(600, 2760, 5535, 255));
  ProgressBar2 = MakeLevelMeter(f, Twips(720, 3240, 5295, 255));
  sldrWaveOut = MakeSlider(f, Twips(600, 3600, 5535, 375));
  Label10 = MakeLabel(f, "Low", Twips(120, 3720, 615, 375));
  Label7 = MakeLabel(f, "High", Twips(6240, 3720, 495, 375));
  cmdTest = MakeButton(f, "Start &Test", Twips(2520, 3960, 1695, 375));
  lblInstruct = MakeLabel(f,
                          "Click \"Record\" and speak into the microphone.  Click \"Playback\" "
                          "to hear recorded sound.  Adjust settings for quality.",
                          Twips(720, 4080, 5295, 495));
  lblInstruct->setWordWrap(true);
  cmdRecord = MakeButton(f, "&Record", Twips(720, 4680, 1095, 375));
  cmdPlayback = MakeButton(f, "&Playback", Twips(1920, 4680, 1095, 375));
  cmdExit = MakeButton(f, "E&xit", Twips(5640, 4680, 1095, 375));

  cmdTest->hide();
  lblInstruct->hide();
  cmdRecord->hide();
  cmdPlayback->hide();

  // Labels lie beneath the other controls where they overlap (the "Less"
  // and "Low" labels reach under the left end of their sliders).
  for (QLabel* label :
       {Lbl_1, Label8, Label5, Lbl_2, Label9, Label6, Label1, Label10, Label7, lblInstruct})
    label->lower();

  const std::pair<QObject*, const char*> names[] = {{Frame1, "Frame1"},
                                                    {Lbl_1, "Lbl_1"},
                                                    {ProgressBar1, "ProgressBar1"},
                                                    {sldrMicVol, "sldrMicVol"},
                                                    {Label8, "Label8"},
                                                    {Label5, "Label5"},
                                                    {Lbl_2, "Lbl_2"},
                                                    {sldrOutVol, "sldrOutVol"},
                                                    {Label9, "Label9"},
                                                    {Label6, "Label6"},
                                                    {Label1, "Label1"},
                                                    {ProgressBar2, "ProgressBar2"},
                                                    {sldrWaveOut, "sldrWaveOut"},
                                                    {Label10, "Label10"},
                                                    {Label7, "Label7"},
                                                    {cmdTest, "cmdTest"},
                                                    {lblInstruct, "lblInstruct"},
                                                    {cmdRecord, "cmdRecord"},
                                                    {cmdPlayback, "cmdPlayback"},
                                                    {cmdExit, "cmdExit"}};
  for (const auto& [object, name] : names) object->setObjectName(QString::fromLatin1(name));

  // Screen readers name each slider and level meter after the heading of its
  // section (headings are plain text: what they show is what is spoken). The
  // headings also label their sliders for assistive tools; having no access
  // key, they add no key.
  const std::pair<QWidget*, QLabel*> headed[] = {{ProgressBar1, Lbl_1},
                                                 {sldrMicVol, Lbl_1},
                                                 {sldrOutVol, Lbl_2},
                                                 {ProgressBar2, Label1},
                                                 {sldrWaveOut, Label1}};
  for (const auto& [control, heading] : headed) control->setAccessibleName(heading->text());
  Lbl_1->setBuddy(sldrMicVol);
  Lbl_2->setBuddy(sldrOutVol);
  Label1->setBuddy(sldrWaveOut);
  ProgressBar1->setAccessibleDescription(QStringLiteral("Microphone level"));
  ProgressBar2->setAccessibleDescription(QStringLiteral("Wave output level"));

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(platform::timeline::kTick);
}

void SetupWindow::SetTabOrder() {
  setTabOrder(sldrOutVol, sldrMicVol);
  setTabOrder(sldrMicVol, sldrWaveOut);
  setTabOrder(sldrWaveOut, cmdRecord);
  setTabOrder(cmdRecord, cmdPlayback);
  setTabOrder(cmdPlayback, cmdExit);
  sldrOutVol->setFocus();
}

void SetupWindow::ConnectEvents() {
  // The sliders were made as VolumeSliders, which report every release.
  const auto released = [](QSlider* slider) { return static_cast<VolumeSlider*>(slider); };
  connect(released(sldrMicVol), &VolumeSlider::mouseReleased, this, sldrMicVol_MouseUp);
  connect(released(sldrOutVol), &VolumeSlider::mouseReleased, this, sldrOutVol_MouseUp);
  connect(released(sldrWaveOut), &VolumeSlider::mouseReleased, this, sldrWaveOut_MouseUp);
  connect(cmdTest, &QPushButton::clicked, this, cmdTest_Click);
  connect(cmdRecord, &QPushButton::clicked, this, cmdRecord_Click);
  connect(cmdPlayback, &QPushButton::clicked, this, cmdPlayback_Click);
  connect(cmdExit, &QPushButton::clicked, this, cmdExit_Click);
  connect(mnuExit, &QAction::triggered, this, mnuExit_Click);
  connect(mnuOnlineHelp, &QAction::triggered, this, mnuOnlineHelp_Click);
  // At each tick the sound back end first reads what came in since the
  // last one, so that the tick sees it. Ticks are held back while a message
  // box is open, so that a lasting meter failure shows one box at a time
  // instead of a pile of them.
  connect(Timer1, &QTimer::timeout, this, [] {
    platform::CatchUpSound();
    if (!platform::IsMessageBoxOpen()) Timer1_Timer();
  });
}

void SetupWindow::CentreOnScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  QRect frame = frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  move(frame.topLeft());
}

void SetupWindow::closeEvent(QCloseEvent* event) {
  // Unloading is never cancelled, and happens once.
  event->accept();
  if (unloaded_) return;
  unloaded_ = true;
  Form_Unload();
  // The window is gone: nothing of it ticks any more.
  Timer1->stop();
  emit unloaded();
}
