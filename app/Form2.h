// The setup window. It holds the controls and wires their events to the
// program's handlers; all behaviour lives in those plain routines.
#pragma once

#include <QMainWindow>
#include <cstdint>

class QAction;
class QCloseEvent;
class LevelMeter;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QSlider;
class QTimer;

class SetupWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit SetupWindow(QWidget* parent = nullptr);
  ~SetupWindow() override;

  // True once the window has been unloaded (closed by any way); it is then
  // never shown again.
  bool IsUnloaded() const { return unloaded_; }

  // The field the window's routines pass as the mixer to the control value
  // routines. Never assigned, so always 0: mixer device 0 by identifier.
  std::uint32_t MixerId = 0;

  QFrame* Frame1 = nullptr;
  QLabel* Lbl_1 = nullptr;
  LevelMeter* ProgressBar1 = nullptr;
  QSlider* sldrMicVol = nullptr;
  QLabel* Label8 = nullptr;
  QLabel* Label5 = nullptr;
  QLabel* Lbl_2 = nullptr;
  QSlider* sldrOutVol = nullptr;
  QLabel* Label9 = nullptr;
  QLabel* Label6 = nullptr;
  QLabel* Label1 = nullptr;
  LevelMeter* ProgressBar2 = nullptr;
  QSlider* sldrWaveOut = nullptr;
  QLabel* Label10 = nullptr;
  QLabel* Label7 = nullptr;
  QPushButton* cmdTest = nullptr;
  QLabel* lblInstruct = nullptr;
  QPushButton* cmdRecord = nullptr;
  QPushButton* cmdPlayback = nullptr;
  QPushButton* cmdExit = nullptr;
  QTimer* Timer1 = nullptr;

  QMenu* mnuFile = nullptr;
  QAction* mnuExit = nullptr;
  QMenu* mnuHelp = nullptr;
  QAction* mnuOnlineHelp = nullptr;

 signals:
  // The window has been unloaded; the program ends.
  void unloaded();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateMenus();
  void CreateControls();
  void SetTabOrder();
  void ConnectEvents();
  void CentreOnScreen();

  bool unloaded_ = false;
};

// The process-wide reference through which the mixer and wave routines reach
// the window's controls.
extern SetupWindow* Form2;
