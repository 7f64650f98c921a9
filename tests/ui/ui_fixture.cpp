#include "ui_fixture.h"

#include <cstdlib>

#include "text/ui_text.h"

namespace nerim::test {

void ensureApplication() {
    if (!QApplication::instance()) {
        static int argc = 1;
        static char name[] = "nerim_ui_test";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
}

void UiTest::SetUp() {
    ASSERT_TRUE(home_.isValid());
    setenv("XDG_CONFIG_HOME", qPrintable(home_.path() + "/config"), 1);
    setenv("XDG_DATA_HOME", qPrintable(home_.path() + "/data"), 1);
    unsetenv("NERIM_PORT");
    ensureApplication();
    setUiLanguage(Language::Polish);
}

}  // namespace nerim::test
