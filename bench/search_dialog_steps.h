#pragma once

#include <QAbstractItemModel>
#include <QApplication>
#include <QTimer>
#include <functional>

#include "forms/search/Getdata.h"
#include "platform/dbcontrols/db_grid.h"

// Steps a benchmark takes in the search dialog while the dialog runs its own event loop.

// Runs `step` on the search dialog once it shows and each time the event loop turns, until it
// returns true.
inline void whileDialogShows(std::function<bool(kel::forms::TFrmgetdata&)> step) {
    auto* timer = new QTimer;
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, [timer, step] {
        auto* dialog = dynamic_cast<kel::forms::TFrmgetdata*>(QApplication::activeModalWidget());
        if (dialog && step(*dialog)) timer->deleteLater();
    });
    timer->start();
}

inline int gridRows(kel::forms::TFrmgetdata& dialog) {
    QAbstractItemModel* model = dialog.DBGrid1->model();
    return model ? model->rowCount() : 0;
}
