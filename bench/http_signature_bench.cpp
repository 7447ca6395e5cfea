#include "data/http/http.h"
#include "utils/gzip_util.h"

#include <benchmark/benchmark.h>

// A chapter-sized body: about 2 MiB of UTF-8 text (Chinese and ASCII mixed) under one
// key, beside the small fields a chapter carries. Target: signing under 5 ms.
static nlohmann::ordered_json chapterBody()
{
    const std::string paragraph = "　　夜色渐深，城南的灯火一盏盏熄灭，只剩下书院里还亮着一点微光。Chapter 12, line ";
    std::string content;
    while (content.size() < 2 * 1024 * 1024) content += paragraph + std::to_string(content.size()) + "\n";
    nlohmann::ordered_json body;
    body["id"] = "3f1c9a0e5b7d4e2f8a6c1d0b9e8f7a6c";
    body["bookId"] = "8a6c1d0b9e8f7a6c3f1c9a0e5b7d4e2f";
    body["title"] = "第十二章 城南夜色";
    body["content"] = content;
    body["wordCount"] = 812345;
    body["sort"] = 12;
    body["usn"] = 40211;
    body["updatedAt"] = 1767574800000;
    return body;
}

static void BM_SignChapterBody(benchmark::State &state)
{
    const auto body = chapterBody();
    HttpHeaders headers;
    headers.set(QStringLiteral("X-APP-VERSION"), QStringLiteral("1.4.0"));
    headers.set(QStringLiteral("X-DEVICE-ID"), QStringLiteral("QUJDRA=="));
    headers.set(QStringLiteral("X-DEVICE-NAME"), QStringLiteral("%E5%86%99%E4%BD%9C%E6%9C%BA"));
    headers.set(QStringLiteral("X-DEVICE-VERSION"), QStringLiteral("14.1"));
    const QString secret = QStringLiteral("0123456789abcdefghijABCDEFGHIJkl");
    for (auto _ : state) benchmark::DoNotOptimize(Http::requestSignature(headers, body, secret));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body["content"].get_ref<const std::string &>().size()));
}
BENCHMARK(BM_SignChapterBody)->Unit(benchmark::kMillisecond);

// The four large sync pushes are compressed at level 9 instead of signed.
static void BM_GzipChapterBody(benchmark::State &state)
{
    const auto body = chapterBody();
    for (auto _ : state) benchmark::DoNotOptimize(GZipUtil::gzipEncodeData(body));
}
BENCHMARK(BM_GzipChapterBody)->Unit(benchmark::kMillisecond);
