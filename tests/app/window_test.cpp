// The window on a real X display (ctest runs these under xvfb-run; without a display they are
// skipped): the automatic start, a port in use, the toggle, and a screenshot.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/main_window.h"
#include "app/md.h"
#include "app_test_support.h"

namespace quitandeiro {
namespace {

namespace http = boost::beast::http;

// Every test is skipped when no QApplication exists; otherwise it installs a loopback
// configuration with port 0 and its own credentials, which Answer sends again.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qApp) GTEST_SKIP() << "no display";
    settings_.data_folder = data_.path().string();
    settings_.service.root_path = data_ / "www";
    settings_.service.bind_address = "127.0.0.1";
    settings_.service.port = 0;
    settings_.service.basic_username = "janela";
    settings_.service.basic_password = "senha-janela";
    SetAppConfiguration(std::make_shared<TAppSettings>(settings_));
  }
  void TearDown() override { SetAppConfiguration(nullptr); }

  static QColor Colour(const QLabel& label) { return label.palette().color(QPalette::WindowText); }
  // Calls EntregouPedido on the port the form's pooler is bound to and returns just the status;
  // 200 shows the service answers with these credentials.
  int Answer(TMenuPrincipalForm1& form) {
    return testing::Request(form.RESTServicePooler1().BoundPort(), http::verb::get,
                            "/EntregouPedido?Entrada=1",
                            testing::BasicAuthorization("janela", "senha-janela"))
        .status;
  }

  testing::TTempFolder data_;
  TAppSettings settings_;
};

// The form starts the service on its own through Timer1 once shown, so the label is awaited for up
// to a second and the timer must have stopped by then.
TEST_F(WindowTest, StartsTheServiceByItselfAndToggles) {
  TMenuPrincipalForm1 form(settings_);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

  EXPECT_EQ(form.windowTitle(), "Quitandeiro - Vila Corvo");
  EXPECT_EQ(form.size(), QSize(664, 206));
  EXPECT_EQ(form.minimumSize(), form.maximumSize());
  EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_EQ(form.Button1->text(), "Ativar/Desativar");
  EXPECT_EQ(form.Button1->geometry(), QRect(259, 85, 145, 41));
  EXPECT_EQ(form.Label2->text(), QString::fromUtf8("Não fechar e não desativar este aplicativo"));
  EXPECT_EQ(form.Label1->font().pixelSize(), 19);
  EXPECT_EQ(form.Label2->font().pixelSize(), 21);
  EXPECT_EQ(form.font().pixelSize(), 11);
  EXPECT_EQ(form.Label2->geometry().top(), 20);
  // Label1 ends 20 pixels above the bottom edge, the same margin Label2 keeps at the top: bottom()
  // + 1 is 186, which is 206 - 20.
  EXPECT_EQ(form.Label1->geometry().bottom() + 1, 206 - 20);

  ASSERT_TRUE(QTest::qWaitFor([&] { return form.Label1->text() == "Servidor Ativado"; }, 1000))
      << form.Label1->text().toStdString();
  EXPECT_EQ(Colour(*form.Label1), QColor(0, 128, 0));
  EXPECT_FALSE(form.Timer1->isActive());
  ASSERT_TRUE(form.RESTServicePooler1().Active());
  EXPECT_EQ(Answer(form), 200);

  // The screenshot goes to the test output folder and must keep the window's 664 by 206 size.
  const QString shot = QString::fromUtf8(APP_TEST_OUTPUT_DIR "/quitandeiro_window.png");
  ASSERT_TRUE(form.grab().save(shot));
  EXPECT_EQ(QImage(shot).size(), QSize(664, 206));

  // Each click toggles synchronously, so label, colour and pooler state are checked straight after
  // it without waiting.
  QTest::mouseClick(form.Button1, Qt::LeftButton);
  EXPECT_EQ(form.Label1->text(), "Servidor Desativado");
  EXPECT_EQ(Colour(*form.Label1), QColor(255, 0, 0));
  EXPECT_FALSE(form.RESTServicePooler1().Active());

  QTest::mouseClick(form.Button1, Qt::LeftButton);
  EXPECT_EQ(form.Label1->text(), "Servidor Ativado");
  ASSERT_TRUE(form.RESTServicePooler1().Active());
  // Reactivation binds port 0 again; Answer reads BoundPort, so it reaches whatever port was
  // picked this time.
  EXPECT_EQ(Answer(form), 200);
}

// TPortHolder keeps the configured port busy, so the automatic start fails; the form must end
// deactivated with no message box, modal or not, and no other visible window.
TEST_F(WindowTest, PortInUseEndsDeactivatedWithoutADialog) {
  testing::TPortHolder taken;
  settings_.service.port = taken.port();
  TMenuPrincipalForm1 form(settings_);
  form.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.Timer1->isActive(); }, 1000));
  QTest::qWait(100);  // time for any dialog to appear

  EXPECT_EQ(form.Label1->text(), "Servidor Desativado");
  EXPECT_EQ(Colour(*form.Label1), QColor(255, 0, 0));
  EXPECT_FALSE(form.RESTServicePooler1().Active());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    EXPECT_EQ(qobject_cast<QMessageBox*>(widget), nullptr);
    if (widget->isVisible()) {
      EXPECT_EQ(widget, &form);
    }
  }

  // Another click tries again and fails the same way.
  QTest::mouseClick(form.Button1, Qt::LeftButton);
  EXPECT_EQ(form.Label1->text(), "Servidor Desativado");
  EXPECT_FALSE(form.RESTServicePooler1().Active());
}

}  // namespace
}  // namespace quitandeiro
