#pragma once

// The one place where HTTP client objects are made. The API client and the other
// clients (downloads, reports) differ only in their options; each gets its own
// connection object with the system's defaults (no proxy, certificate or pool
// override).

#include "data/http/http_client.h"

#include <memory>

class QNetworkAccessManager;

class NetworkClientFactory {
public:
    // The client for the application's own service.
    static std::unique_ptr<HttpClient> createApiClient(const HttpClientOptions &options);
    // A client for anything else; without options the library's defaults hold.
    static std::unique_ptr<HttpClient> createClient(const HttpClientOptions &options = {});

private:
    static std::unique_ptr<HttpClient> createClientWith(const HttpClientOptions &options,
                                                        HttpClient::ConnectionFactory connectionFactory);
};

// The connection objects of the two kinds of client.
std::unique_ptr<QNetworkAccessManager> createHttpClient();
std::unique_ptr<QNetworkAccessManager> createApiHttpClient();
