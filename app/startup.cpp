#include "app/startup.h"

#include <QLabel>
#include <QPushButton>

#include "app/Form2.h"
#include "app/Module1.h"
#include "platform/toolkit/shell.h"

void cmdExit_Click() { Form2->close(); }

void mnuExit_Click() { Form2->close(); }

void mnuOnlineHelp_Click() {
  ShellExecuteA(Module1.hDesktopWnd, "open", HelpPageUrl, "", "", SW_SHOW);
}

void ShowHalfDuplexControls() {
  Form2->lblInstruct->setVisible(true);
  Form2->cmdPlayback->setVisible(true);
  Form2->cmdPlayback->setEnabled(false);
  Form2->cmdRecord->setVisible(true);
}
