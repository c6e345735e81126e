#pragma once
// A plain-text label that wraps at word boundaries and, where one word is wider than the
// label, inside the word: however long its text, it asks for no more width than it gets, and
// its height follows the wrapped text.

#include <QLabel>

class QTextLayout;

namespace platform::ui {

class WrapLabel : public QLabel
{
    Q_OBJECT
public:
    explicit WrapLabel(QWidget *parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Lays the text out in the given width; gives the height of the text.
    qreal layoutText(int width, QList<QTextLayout *> *out) const;
    int frameExtra() const; // margins, left + right or top + bottom (the same here)
};

} // namespace platform::ui
