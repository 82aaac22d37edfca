// The screens' diagnostics for the administrator, on standard error, beside the store's
// (db/Log.h): what a handler let out, and, as debug lines, which screens came and went and which
// boxes were shown (by title and kind, never their text).
#pragma once

#include <QLoggingCategory>

// "kestran.ui"
Q_DECLARE_LOGGING_CATEGORY(lcUi)
