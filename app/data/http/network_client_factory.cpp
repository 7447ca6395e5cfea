#include "data/http/network_client_factory.h"

#include <QNetworkAccessManager>

std::unique_ptr<HttpClient> NetworkClientFactory::createApiClient(const HttpClientOptions &options)
{
    return createClientWith(options, &createApiHttpClient);
}

std::unique_ptr<HttpClient> NetworkClientFactory::createClient(const HttpClientOptions &options)
{
    return createClientWith(options, &createHttpClient);
}

std::unique_ptr<HttpClient> NetworkClientFactory::createClientWith(const HttpClientOptions &options,
                                                                   HttpClient::ConnectionFactory connectionFactory)
{
    return std::make_unique<HttpClient>(options, std::move(connectionFactory));
}

std::unique_ptr<QNetworkAccessManager> createHttpClient()
{
    return std::make_unique<QNetworkAccessManager>();
}

std::unique_ptr<QNetworkAccessManager> createApiHttpClient()
{
    return std::make_unique<QNetworkAccessManager>();
}
