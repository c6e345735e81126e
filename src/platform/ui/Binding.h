#pragma once
// Binds controls to observable fields: the control shows the field's value now and after
// every change. A binding lasts while both the field and the control exist. Bindings write
// from code, so they never raise the controls' user-intent signals (clicked, textEdited).
//
//   bindVisible(controller->modelRateVisible, modelRateInfo);
//   bindText(controller->typePassTxt, warningLabel);

#include "platform/core/Observable.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

namespace platform::ui {

template<class T, class Apply>
QMetaObject::Connection bind(Observable<T> &field, QObject *control, Apply apply)
{
    apply(field.get());
    return QObject::connect(&field, &ObservableBase::changed, control, [&field, apply] { apply(field.get()); });
}

inline QMetaObject::Connection bindVisible(Observable<bool> &field, QWidget *w)
{
    return bind(field, w, [w](bool v) { w->setVisible(v); });
}

inline QMetaObject::Connection bindEnabled(Observable<bool> &field, QWidget *w)
{
    return bind(field, w, [w](bool v) { w->setEnabled(v); });
}

// Labels show the text as plain text.
inline QMetaObject::Connection bindText(Observable<QString> &field, QLabel *label)
{
    label->setTextFormat(Qt::PlainText);
    return bind(field, label, [label](const QString &v) { label->setText(v); });
}

inline QMetaObject::Connection bindText(Observable<QString> &field, QAbstractButton *button)
{
    return bind(field, button, [button](const QString &v) { button->setText(v); });
}

inline QMetaObject::Connection bindText(Observable<QString> &field, QLineEdit *edit)
{
    return bind(field, edit, [edit](const QString &v) {
        if (edit->text() != v)
            edit->setText(v);
    });
}

} // namespace platform::ui
