// The program's window: shows whether the service runs and switches it with one button; 50 ms
// after it is created it switches the service on by itself.
#pragma once

#include <QWidget>
#include <memory>

#include "app/settings.h"
#include "service/service_pooler.h"

class QFrame;
class QLabel;
class QPushButton;
class QTimer;

namespace quitandeiro {

class TMenuPrincipalForm1 : public QWidget {
 public:
  // The texts and colours Label1 shows.
  static constexpr const char* kTextActive = "Servidor Ativado";
  static constexpr const char* kTextInactive = "Servidor Desativado";
  static constexpr const char* kTextConnecting = "Fazendo conexão com o banco de dados...";

  explicit TMenuPrincipalForm1(const TAppSettings& settings, QWidget* parent = nullptr);
  ~TMenuPrincipalForm1() override;

  QFrame* Panel1 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QPushButton* Button1 = nullptr;
  QTimer* Timer1 = nullptr;
  TRESTServicePooler& RESTServicePooler1() { return *pooler_; }

  void FormCreate();
  // Switches the service off when it runs, else on; a failed start is shown, not raised.
  void Button1Click();
  // Disables the timer for good, then does what Button1Click does.
  void Timer1Timer();

 private:
  void ShowState(const char* text, bool active);

  std::unique_ptr<TRESTServicePooler> pooler_;
};

// Shows the window and runs the GUI loop until it is closed.
int RunWindow(int& argc, char** argv, const TAppSettings& settings);

}  // namespace quitandeiro
