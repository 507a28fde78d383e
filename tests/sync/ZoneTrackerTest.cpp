#include "sync/ZoneTracker.h"
#include "platform/Log.h"
#include "platform/memory/ManualScheduler.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace sw::test {
namespace {

const QString Here = QStringLiteral("here");
const QString Marker = QStringLiteral("marker");

// One answer of the server, or one thing this machine does.
struct Step
{
    enum class Kind {
        // A look whose checkpoint read finds `value` (none: missing) written by `writer`.
        Read,
        // A look asked now, answered after the next step.
        ReadLate,
        // A write is due and goes; the server answers ok, ok without every copy, or fails.
        WriteOk,
        WriteUnsettled,
        WriteFails,
        // A write goes, and no answer comes.
        WriteNoAnswer,
        // The program quits and starts again from its saved state.
        Restart,
    };
    Kind kind;
    // For reads: a value, or "$sent" (the value sent last), "$before" (the one before it).
    std::optional<QString> value = std::nullopt;
    QString writer = Here;
};

struct Row
{
    const char *name;
    std::vector<Step> steps;
    // Expected at the end.
    bool startedOver;
    bool tookOwnCheckpoint = false;
};

void PrintTo(const Row &row, std::ostream *out)
{
    *out << row.name;
}

using K = Step::Kind;
const std::optional<QString> Missing = std::nullopt;

class ZoneTrackerTest : public ::testing::TestWithParam<Row>
{
protected:
    void SetUp() override
    {
        setLogSink([](const QString &) {});
    }
    void TearDown() override { setLogSink(nullptr); }

    // A state that knows the zone and wrote "v1" there.
    static QJsonObject knownState()
    {
        return {{"marker", Marker},
                {"checkpoint", QJsonObject{{"id", "mine"}, {"value", "v1"}, {"place", Here}}}};
    }
    CheckpointRead readOf(const Step &step)
    {
        CheckpointRead read;
        if (step.value == QStringLiteral("$sent"))
            read.value = sent;
        else if (step.value == QStringLiteral("$before"))
            read.value = before;
        else
            read.value = step.value;
        if (read.value) {
            read.writer = step.writer;
            read.revision = QStringLiteral("rev %1").arg(++revisions);
        }
        return read;
    }
    // A look: the marker as known, then the checkpoint's read if the tracker asks for it.
    void look(const ZoneTracker::Look &asked, const Step &step)
    {
        const ZoneIdentity zone{Marker, std::nullopt};
        const auto id = tracker->checkpointToRead(zone);
        ASSERT_TRUE(id) << "the checkpoint is not read";
        startedOver |= tracker->looked(asked, zone, readOf(step), true).startedOver;
    }
    void write(const std::optional<CheckpointWrite> &answer)
    {
        tracker->checkpointDue();
        const auto write = tracker->beginCheckpointWrite();
        ASSERT_TRUE(write) << "no write went";
        EXPECT_EQ(write->writer, Here);
        before = tracker->checkpoint().value();
        sent = write->value;
        if (answer)
            tracker->checkpointWritten(*answer, tracker->epoch());
    }

    ManualScheduler clock;
    std::unique_ptr<ZoneTracker> tracker;
    QString sent;
    QString before;
    int revisions = 0;
    bool startedOver = false;
};

TEST_P(ZoneTrackerTest, OnlyAReadOfThisMachinesCheckpointTellsARestore)
{
    tracker = std::make_unique<ZoneTracker>(clock, Here);
    tracker->load(knownState());
    const std::vector<Step> &steps = GetParam().steps;
    std::optional<ZoneTracker::Look> late;
    for (const Step &step : steps) {
        std::optional<ZoneTracker::Look> asked = std::exchange(late, std::nullopt);
        switch (step.kind) {
        case K::Read:
            ASSERT_NO_FATAL_FAILURE(look(tracker->beginLook(), step));
            break;
        case K::ReadLate:
            late = tracker->beginLook();
            continue;
        case K::WriteOk:
            ASSERT_NO_FATAL_FAILURE(
                write(CheckpointWrite{std::nullopt, QStringLiteral("rev w"), false}));
            break;
        case K::WriteNoAnswer:
            ASSERT_NO_FATAL_FAILURE(write(std::nullopt));
            break;
        case K::WriteUnsettled:
            ASSERT_NO_FATAL_FAILURE(
                write(CheckpointWrite{std::nullopt, QStringLiteral("rev w"), true}));
            break;
        case K::WriteFails:
            ASSERT_NO_FATAL_FAILURE(write(CheckpointWrite::failed(
                CloudError{CloudErrorCode::ServerRecordChanged, QStringLiteral("conflict")})));
            break;
        case K::Restart: {
            QJsonObject saved;
            tracker->save(saved);
            tracker = std::make_unique<ZoneTracker>(clock, Here);
            tracker->load(saved);
            break;
        }
        }
        // A read asked before this step is answered now, with the value it held then.
        if (asked) {
            Step read = step;
            read.value = QStringLiteral("$before");
            ASSERT_NO_FATAL_FAILURE(look(*asked, read));
        }
    }
    EXPECT_EQ(startedOver, GetParam().startedOver);
    EXPECT_EQ(tracker->startOvers().inARow(), GetParam().startedOver ? 1 : 0);
    EXPECT_EQ(tracker->markerToRenew(), GetParam().startedOver ? Marker : QString());
    EXPECT_EQ(tracker->checkpoint().id() != QStringLiteral("mine"), GetParam().tookOwnCheckpoint);
}

INSTANTIATE_TEST_SUITE_P(
    ServerAnswers, ZoneTrackerTest,
    ::testing::Values(
        Row{"TheValueWrittenLast", {{K::Read, "v1"}}, false},
        Row{"None", {{K::Read, Missing}}, true},
        Row{"AnOlderValueWrittenHere", {{K::Read, "v0"}}, true},
        Row{"AnOlderValueFromBeforeWritersWereNamed", {{K::Read, "v0", ""}}, true},
        Row{"AValueWrittenInAnotherPlace", {{K::Read, "v9", "there"}}, false, true},
        Row{"AWriteOverTheOtherPlacesValueConflicts",
            {{K::Read, "v1"}, {K::WriteFails}, {K::Read, "v9", "there"}},
            false,
            true},
        Row{"ConflictingWritesWhileReadsFindTheValueBefore",
            {{K::Read, "v1"},
             {K::WriteFails},
             {K::Read, "v1"},
             {K::WriteFails},
             {K::Read, "v1"},
             {K::WriteOk},
             {K::Read, "$sent"}},
            false},
        Row{"AWriteTakenWhoseAnswerWasLost",
            {{K::Read, "v1"}, {K::WriteFails}, {K::Read, "$sent"}},
            false},
        Row{"AQuitWhileAWriteWasOnItsWayThenTheValueSent",
            {{K::Read, "v1"}, {K::WriteNoAnswer}, {K::Restart}, {K::Read, "$sent"}},
            false},
        Row{"AFailedWriteThenNone", {{K::Read, "v1"}, {K::WriteFails}, {K::Read, Missing}}, true},
        Row{"AWriteTakenWithoutEveryCopyThenTheValueBefore",
            {{K::Read, "v1"}, {K::WriteUnsettled}, {K::Read, "$before"}},
            false},
        Row{"AWriteTakenThenTheValueBefore",
            {{K::Read, "v1"}, {K::WriteOk}, {K::Read, "$before"}},
            true},
        Row{"AReadAskedBeforeAWritesAnswerFindsTheValueBefore",
            {{K::Read, "v1"}, {K::ReadLate}, {K::WriteOk}, {K::Read, "$sent"}},
            false}),
    [](const ::testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

// After a start-over the zone is new to the state: its checkpoint holds nothing to compare,
// so reads that find none and writes that conflict (a proxy in between) start nothing over
// again; the next write that passes gives it a value to compare.
TEST_F(ZoneTrackerTest, AfterAStartOverNothingIsComparedUntilAWritePasses)
{
    tracker = std::make_unique<ZoneTracker>(clock, Here);
    tracker->load(knownState());
    ASSERT_NO_FATAL_FAILURE(look(tracker->beginLook(), {K::Read, Missing}));
    ASSERT_TRUE(startedOver);
    startedOver = false;
    tracker->zoneSaved(Marker);
    tracker->fetchedFromStart();
    clock.advance(std::chrono::minutes(1));
    for (int i = 0; i < 5; ++i) {
        ASSERT_NO_FATAL_FAILURE(look(tracker->beginLook(), {K::Read, Missing}));
        ASSERT_NO_FATAL_FAILURE(write(CheckpointWrite::failed(
            CloudError{CloudErrorCode::ServerRecordChanged, QStringLiteral("conflict")})));
    }
    EXPECT_FALSE(startedOver);
    ASSERT_NO_FATAL_FAILURE(look(tracker->beginLook(), {K::Read, Missing}));
    ASSERT_NO_FATAL_FAILURE(write(CheckpointWrite{std::nullopt, QStringLiteral("rev w"), false}));
    ASSERT_NO_FATAL_FAILURE(look(tracker->beginLook(), {K::Read, Missing}));
    EXPECT_TRUE(startedOver);
}

// A state copied to another machine or folder takes a checkpoint of its own at once, with
// nothing to read: the place it was saved in goes on writing the one it names. The same
// place keeps its checkpoint, and so does a state saved before places were kept.
TEST_F(ZoneTrackerTest, AStateSavedInAnotherPlaceTakesACheckpointOfItsOwn)
{
    const struct
    {
        const char *name;
        QString savedIn;
        bool own;
    } rows[] = {{"the same place", Here, false},
                {"another place", QStringLiteral("there"), true},
                {"before places were kept", QString(), false}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QJsonObject state = knownState();
        QJsonObject checkpoint = state.value("checkpoint").toObject();
        checkpoint.insert("place", row.savedIn);
        state.insert("checkpoint", checkpoint);
        ZoneTracker copy(clock, Here);
        copy.load(state);
        EXPECT_EQ(copy.checkpoint().id() != QStringLiteral("mine"), row.own);
        EXPECT_EQ(copy.checkpoint().value().isEmpty(), row.own);
        EXPECT_EQ(copy.checkpointToRead({Marker, std::nullopt}).has_value(), !row.own);
        if (row.own) {
            // Written at once, as a new document.
            const auto write = copy.beginCheckpointWrite();
            ASSERT_TRUE(write);
            EXPECT_EQ(write->revision, QString());
            EXPECT_EQ(write->writer, Here);
        }
    }
}

} // namespace
} // namespace sw::test
