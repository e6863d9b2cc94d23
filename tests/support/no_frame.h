#pragma once
// A frame that does nothing, for windows that need one only to be made (their factories take it).

#include "common/child_frame.h"

struct NoFrame : mdlCommon::ChildFrame {
    void ChildLoad(QWidget*) override {}
    void ChildUnload(QWidget*) override {}
    void WindowExpand() override {}
    void CenterMe(QWidget*) override {}
    QWidget* ModalOwner() override { return nullptr; }
    void ShowToolButtons(const QString&, bool) override {}
    void EnableToolButton(const QString&, bool) override {}
};
