#pragma once

// The author's choice between this device's writing plan and the service's, when both
// cannot stay in force, and the writing of that choice.
//
// The question is asked through the chooser the screens install (the plan conflict
// dialog); the sync run waits for the answer without a time limit. The local plan is
// remembered as it was when the question was asked: when anything wrote it meanwhile,
// the answer is dropped and nothing of it is stored, and the next sync asks again.
// All rows of one choice are written in one transaction.

#include "data/local/writer_session.h"
#include "entity/statistic/code_word_plan_entity.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <stdexcept>

// The choice could not be stored (the plan changed while the question was open, or a
// write failed); its message is the text to show.
class CodeWordPlanChoiceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CodeWordPlanConflictResolver {
public:
    CodeWordPlanConflictResolver() = delete;

    static constexpr const char *kChoiceFailed = "计划已修改或保存失败，请重新同步";
    static constexpr const char *kPlanChanged = "计划已修改，请重新同步";

    // Asks which plan continues: true for the local one, false for the cloud one.
    using Chooser = std::function<QCoro::Task<bool>(CodeWordPlanEntity local, CodeWordPlanEntity cloud)>;
    // The screens install the dialog here; none installed means nobody can be asked.
    static void setChooser(Chooser chooser);
    static Chooser chooser();

    // Asks `choose` and stores the answer in `session`'s database; gives the answer.
    // Throws CodeWordPlanChoiceError (kChoiceFailed) when it could not be stored, and the
    // session-changed error once the account changed.
    static QCoro::Task<bool> resolve(CodeWordPlanEntity local, CodeWordPlanEntity cloud, Chooser choose,
                                     WriterSession session);
};
