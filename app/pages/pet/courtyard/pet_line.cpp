/*
 * Holds the pet's sentences by situation and picks one by hashing. petLine() finds the list, folds
 * the seed into the variant and takes the remainder as the position.
 */
#include "pages/pet/courtyard/pet_line.h"

#include <QHash>
#include <QStringList>

namespace {

const QHash<QString, QStringList> &petLines()
{
    // Built once, on the first call, and kept until the program ends, so references to it stay
    // valid.
    static const QHash<QString, QStringList> lines = {
        {QStringLiteral("hatch"),
         {"见到你真好", "原来是你在等我", "这里暖暖的", "可以坐你旁边吗", "我记住你的声音啦", "以后一起写故事吧", "小院真安静呀",
          "你好呀，我来啦"}},
        {QStringLiteral("stroke"),
         {"好舒服呀", "再靠近一点点", "我在听呢", "手心暖暖的", "这里刚刚好", "头顶也想摸摸", "今天也认得你", "慢慢来就好"}},
        {QStringLiteral("revive"),
         {"我回来啦", "又听见你的声音了", "还想听你讲故事", "这里还是暖暖的", "谢谢你等我", "再一起慢慢来", "小院的灯还亮着",
          "又能坐在你身边啦"}},
        {QStringLiteral("sleep"),
         {"呼……", "眯一小会", "梦里也有小院", "晚安呀", "给我留一点暖光", "听着翻页就困啦", "今天的故事先收好", "这里睡着很安心"}},
        {QStringLiteral("wake"),
         {"睡醒啦", "你还在呀", "梦里有一片云", "又是新的一会", "想听下一句故事", "伸个小懒腰", "小院亮起来啦", "现在精神啦"}},
        {QStringLiteral("idle"),
         {"我陪你呀", "这一页慢慢写", "窗外有风呢", "听见翻页声啦", "给你留个位置", "今天也在这里", "歇一会也很好", "故事还可以慢慢长"}},
        {QStringLiteral("food"),
         {"真香！", "小肚子暖起来啦", "吃饱就有力气啦", "谢谢你的小点心", "慢慢嚼才香", "还留着一点甜味", "肚子不咕噜了",
          "这一口刚刚好"}},
        {QStringLiteral("toy"),
         {"接住啦！", "再滚一小圈", "好好玩呀", "跳一跳更开心", "陪我再玩一会", "尾巴都摇起来啦", "这个我最喜欢", "开心得转圈圈"}},
        {QStringLiteral("medicine"),
         {"精神好多啦", "慢慢好起来啦", "不那么难受了", "谢谢你照顾我", "苦苦的也不怕", "身上轻快多了", "再歇一下就好", "有你在就安心"}},
        {QStringLiteral("writing"),
         {"又翻过一小页", "字里也有我的位置", "笔尖沙沙响", "今天也写了好多", "听着你写字真好", "故事又长高啦", "每个字都算数",
          "我在旁边数着呢"}},
    };
    return lines;
}

} // namespace

QString petLine(const QString &kind, const QString &seed, int variant)
{
    const auto &table = petLines();
    auto it = table.constFind(kind);
    // The "idle" entry has to stay in the table: it is dereferenced below without another check.
    if (it == table.constEnd()) it = table.constFind(QStringLiteral("idle"));
    const QStringList &lines = *it;
    qint64 h = variant;
    // For seed "ab" and variant 0: 97, then 97 × 31 + 98 = 3105, and 3105 % 8 = 1, the second
    // line. With an empty seed the variant itself is the hash, so variants 0 to 7 walk through the
    // list.
    for (const QChar unit : seed) h = (h * 31 + unit.unicode()) & 0x7FFFFFFF;
    qint64 position = h % lines.size();
    if (position < 0) position += lines.size(); // a negative variant still picks a line
    return lines.at(position);
}
