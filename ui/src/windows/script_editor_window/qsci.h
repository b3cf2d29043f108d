#pragma once
// QScintilla's headers, read with Qt's keyword macros ("signals", "slots"),
// which the rest of the library turns off.

#include <QtGlobal>

#ifndef signals
#define signals Q_SIGNALS
#define slots Q_SLOTS
#define TAVRIN_QSCI_DEFINED_KEYWORDS
#endif

#include <Qsci/qscilexerjavascript.h>
#include <Qsci/qsciscintilla.h>

#ifdef TAVRIN_QSCI_DEFINED_KEYWORDS
#undef signals
#undef slots
#undef TAVRIN_QSCI_DEFINED_KEYWORDS
#endif
