#include "pages/youth/kit/youth_dialog_body.h"

#include "pages/youth/data/youth_home_repository.h"

int YouthDetailBody::startLoad()
{
    const int generation = ++m_generation;
    m_loading = true;
    m_error.reset();
    rebuild();
    return generation;
}

void YouthDetailBody::endLoad(const std::exception_ptr &failure)
{
    if (failure) m_error = YouthApiException::describe(failure);
    m_loading = false;
    rebuild();
}
