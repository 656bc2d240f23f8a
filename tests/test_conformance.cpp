// Placeholder replaced below.
#include "tests/fixture/Fixture.h"
class TestConformance : public QObject {
    Q_OBJECT
private slots:
    void nothing() {}
};
QEN_TEST_MAIN(TestConformance)
#include "test_conformance.moc"
