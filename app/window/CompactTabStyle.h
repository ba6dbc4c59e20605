#pragma once

#include <QProxyStyle>

// The window's style with a little less room beside each tab's caption, so that every caption
// of the fixed-size window shows whole, without scroll arrows.
class CompactTabStyle : public QProxyStyle {
  public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        const int value = QProxyStyle::pixelMetric(metric, option, widget);
        return metric == PM_TabBarTabHSpace ? value - kSpaceSaved : value;
    }

  private:
    static constexpr int kSpaceSaved = 4;
};
