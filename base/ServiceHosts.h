// Host names of the search services and host-name fragments of their pages:
// the profiles search them, the test stand-ins answer as them.
#pragma once

namespace vantrel {

inline constexpr const char* kWebSearchHost = "www.baidu.com";
inline constexpr const char* kForumHost = "tieba.baidu.com";
inline constexpr const char* kAnswersHost = "zhidao.baidu.com";
inline constexpr const char* kAskHost = "iask.sina.com.cn";
inline constexpr const char* kKnowledgeHost = "ks.cn.yahoo.com";
// Every link to the web search engine's stored page copies contains this.
inline constexpr const char* kPageCacheFragment = "cache.baidu";
// Links to a foreign search engine on the ask service's result pages.
inline constexpr const char* kForeignEngineFragment = ".google.";

}  // namespace vantrel
