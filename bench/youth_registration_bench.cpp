// The registration form's hot paths:
//
//   20 mixed fields built and laid out                                         <= 25 ms
//   20 filled fields validated                                                 <= 1 ms
//
// Google Benchmark reports wall ("Time") and CPU time.

#include "pages/youth/registration/youth_activity_field_input.h"
#include "widget/centered_single_line_text_field.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

namespace {

// Cycles through the six types, so 20 fields give four each of text and phone and three of each
// other type. Choices get options and the two text types get length limits; the rest keep the
// entity's defaults.
QList<YouthActivityFieldEntity> youthBenchFields()
{
    const QStringList types{QStringLiteral("text"), QStringLiteral("phone"), QStringLiteral("number"),
                            QStringLiteral("radio"), QStringLiteral("checkbox"), QStringLiteral("multi_line")};
    QList<YouthActivityFieldEntity> fields;
    for (int i = 0; i < 20; ++i) {
        YouthActivityFieldEntity f;
        f.fieldId = QStringLiteral("f%1").arg(i);
        f.label = QStringLiteral("报名项目 %1").arg(i);
        f.fieldType = types[i % types.size()];
        // The cycle length is even, so this ties the flag to the type: text, number and checkbox
        // fields are always required, while phone, radio and multi_line fields never are.
        f.required = i % 2 == 0;
        if (f.fieldType == QLatin1String("radio") || f.fieldType == QLatin1String("checkbox"))
            f.options = {QStringLiteral("上午场"), QStringLiteral("下午场"), QStringLiteral("晚间场"), QStringLiteral("周末场")};
        if (f.fieldType == QLatin1String("text") || f.fieldType == QLatin1String("multi_line")) {
            f.minLength = 2;
            f.maxLength = 200;
        }
        fields.append(f);
    }
    return fields;
}

// Gives each field a filled value in the form its type uses: a string list for checkbox, a string
// for the others, numbers included. The radio and checkbox texts repeat options from
// youthBenchFields() and must be changed together with them.
QVariant youthBenchValue(const YouthActivityFieldEntity &f)
{
    if (f.fieldType == QLatin1String("phone")) return QStringLiteral("+86 138-0000-0000");
    if (f.fieldType == QLatin1String("number")) return QStringLiteral("-12.5");
    if (f.fieldType == QLatin1String("radio")) return QStringLiteral("下午场");
    if (f.fieldType == QLatin1String("checkbox")) return QStringList{QStringLiteral("上午场"), QStringLiteral("晚间场")};
    // Text and multi_line fields end up here. The thumb with its skin tone is one visible sign
    // made of two code points, and the whole text lies within the limits of 2 and 200.
    return QStringLiteral("青年志愿者服务队👍🏽报名信息");
}

void BM_YouthRegistrationFieldsBuilt(benchmark::State &state)
{
    const QList<YouthActivityFieldEntity> fields = youthBenchFields();
    for (auto _ : state) {
        QWidget form;
        auto *column = new QVBoxLayout(&form);
        column->setSpacing(18);
        for (const YouthActivityFieldEntity &f : fields) {
            YouthActivityFieldInput::Params params;
            params.field = f;
            params.initialValue = youthBenchValue(f);
            // The layout makes the form the input's parent, so the form deletes all 20 inputs at
            // the end of the round, and that is timed too.
            column->addWidget(new YouthActivityFieldInput(std::move(params)));
        }
        form.setAttribute(Qt::WA_DontShowOnScreen);
        // The height is taken after the last field is added, so the size hint covers the whole
        // column.
        form.resize(672, form.sizeHint().height());
        form.show();
        benchmark::DoNotOptimize(form.height());
    }
}
BENCHMARK(BM_YouthRegistrationFieldsBuilt)->Unit(benchmark::kMillisecond);

// Builds the form once, outside the timing, and never shows it. The loop validates the same inputs
// again and again without refilling them.
void BM_YouthRegistrationFieldsValidated(benchmark::State &state)
{
    const QList<YouthActivityFieldEntity> fields = youthBenchFields();
    QWidget form;
    auto *column = new QVBoxLayout(&form);
    QList<YouthActivityFieldInput *> inputs;
    for (const YouthActivityFieldEntity &f : fields) {
        YouthActivityFieldInput::Params params;
        params.field = f;
        params.initialValue = youthBenchValue(f);
        // The list only borrows these pointers. The form owns the inputs and outlives the loop.
        inputs.append(new YouthActivityFieldInput(std::move(params)));
        column->addWidget(inputs.last());
    }
    for (auto _ : state) {
        int failures = 0;
        for (YouthActivityFieldInput *input : inputs) {
            // A result that tests true counts as a failure.
            if (input->validate()) ++failures;
            benchmark::DoNotOptimize(input->value());
        }
        benchmark::DoNotOptimize(failures);
    }
}
BENCHMARK(BM_YouthRegistrationFieldsValidated)->Unit(benchmark::kMicrosecond);

} // namespace
