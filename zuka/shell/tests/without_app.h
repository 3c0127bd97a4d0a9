// The fixture of the tests of vi, search and the outline that run on the application's part below the
// shell alone: the state record with no application around it, and `Shell`, a stub of the shell
// services (or the "not there" set itself), installed in the application's place.
#pragma once

#include <gtest/gtest.h>

#include "zuka/shell/app_core.h"
#include "zuka/shell/shell_services.h"

template <class Shell>
class CoreWithoutApp : public ::testing::Test {
protected:
    explicit CoreWithoutApp(const char* appName) : app(appName) {
        app.m_pOptions = &app.m_settings.options;
        ZukaApp().state = 0;
        ZukaApp().services = &shell;
    }
    ~CoreWithoutApp() override { ZukaApp().services = nullptr; }

    Shell shell;
    CZukaAppCore app;
};
