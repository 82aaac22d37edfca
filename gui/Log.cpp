/*
 * Defines the screens' category; debug lines stay off by default.
 */
#include "gui/Log.h"

Q_LOGGING_CATEGORY(lcUi, "kestran.ui", QtInfoMsg)
