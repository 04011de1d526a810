// The display-free host tests (tst_host_model.cpp). Declared apart so moc
// never reads the JSON texts of the cases.
#pragma once

#include <QObject>
#include <QTemporaryDir>

class HostModel : public QObject {
    Q_OBJECT
    QTemporaryDir tmp_;

private Q_SLOTS:
    void initTestCase();
    void camerasBeforeTheMenuLandInTheRoot();
    void fixedMenu();
    void rebuilds_data();
    void rebuilds();
    void refusedLists_data();
    void refusedLists();
    void titleWithNulIsSkipped();
    void windowOperations_data();
    void windowOperations();
    void concurrentRebuilds();
};
