#pragma once
// Reaches the controls of the realtime windows by objectName, as an operator
// finds them on screen. A name that is not there stops the test at once with
// the name, instead of a null pointer further on.
#include "realtime/ui/livechart.h"
#include "rheology/ui/resultstabs.h"
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTableView>
#include <QTableWidget>

namespace widgets {

template<typename T>
T *named(const QObject *window, const char *name)
{
    T *found = window->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("%s has no %s named \"%s\"", qPrintable(window->objectName()), T::staticMetaObject.className(), name);
    return found;
}

inline QLabel *labelIn(const QObject *window, const char *name)
{
    return named<QLabel>(window, name);
}
inline QLineEdit *editIn(const QObject *window, const char *name)
{
    return named<QLineEdit>(window, name);
}
inline QAbstractButton *buttonIn(const QObject *window, const char *name)
{
    return named<QAbstractButton>(window, name);
}
inline QTableWidget *tableIn(const QObject *window, const char *name)
{
    return named<QTableWidget>(window, name);
}
inline QListWidget *listIn(const QObject *window, const char *name)
{
    return named<QListWidget>(window, name);
}

// The text shown by a label, an edit box or a button.
inline QString textIn(const QObject *window, const char *name)
{
    QWidget *widget = named<QWidget>(window, name);
    if (auto *label = qobject_cast<QLabel *>(widget))
        return label->text();
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        return edit->text();
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        return button->text();
    qFatal("\"%s\" shows no text (%s)", name, widget->metaObject()->className());
    return {};
}

// A unit window's live chart and its ramp results.
inline LiveChart *liveChartIn(const QObject *unitWindow)
{
    return named<LiveChart>(unitWindow, "CWGraph1");
}
inline QTableView *resultsGridIn(const QObject *unitWindow)
{
    return named<QTableView>(unitWindow, "MSFlexGrid1");
}
inline rheology::ResultsTabs *resultsTabsIn(const QObject *unitWindow)
{
    return named<rheology::ResultsTabs>(unitWindow, "resultsTabs");
}

} // namespace widgets
