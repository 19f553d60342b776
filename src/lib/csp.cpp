#include "lib/csp.h"

#include "lib/base64.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace orvane {

const char* const kInjectedScript = R"JS((()=>{'use strict';
if(window.__orvaneHost)return;
const sinks=[];const queue=[];
Object.defineProperty(window,'__orvaneHost',{value:Object.freeze({
deliver(n,p){if(!sinks.length){if(queue.length<1000)queue.push([n,p]);return}
for(const s of sinks){try{s(n,p)}catch(e){console.error(e)}}},
attach(fn){sinks.push(fn);for(const [n,p] of queue.splice(0))fn(n,p)}})});
const base=new URL('.',location.href);
const allowed=(u)=>u.protocol==='about:'||u.origin===location.origin;
const post=(cmd,args)=>fetch(new URL('ipc/'+cmd,base),{method:'POST',headers:{'Content-Type':'application/json'},body:JSON.stringify(args)}).catch(()=>{});
document.addEventListener('click',(e)=>{
if(e.button!==0||e.metaKey||e.altKey)return;
const t=e.target;const a=t&&t.closest?t.closest('a[href]'):null;if(!a)return;
let u;try{u=new URL(a.getAttribute('href'),location.href)}catch{return}
const ext=a.target==='_blank'||e.ctrlKey||e.shiftKey;
if(ext&&['http:','https:','mailto:','tel:'].includes(u.protocol)){e.preventDefault();post('shell.link.open',{url:u.href});return}
if(!allowed(u))e.preventDefault();
},true);
if(document.querySelector('meta[name="orvane-shell"]')?.content==='web'){
const box=(kind,text)=>{const x=new XMLHttpRequest();x.open('POST',new URL('dialog',base),false);
x.setRequestHeader('Content-Type','application/json');
try{x.send(JSON.stringify({kind,text:text===undefined?'':String(text)}));return JSON.parse(x.responseText).ok===true}catch{return false}};
window.alert=function(text){box('alert',text)};window.confirm=function(text){return box('confirm',text)}}
const open=window.open;
window.open=function(url,...rest){let u;try{u=new URL(url==null?'about:blank':String(url),location.href)}catch{return null}
return allowed(u)?open.call(window,u.href,...rest):null};
})();)JS";

namespace {
std::string b64(const unsigned char* data, size_t n) {
  return encode_base64(std::string_view(reinterpret_cast<const char*>(data), n));
}
}  // namespace

std::string injected_script_hash() {
  unsigned char h[crypto_hash_sha256_BYTES];
  // The browser hashes the text of the script element, so that element must hold these bytes with
  // nothing added, not even a newline.
  crypto_hash_sha256(h, reinterpret_cast<const unsigned char*>(kInjectedScript), std::strlen(kInjectedScript));
  return "'sha256-" + b64(h, sizeof h) + "'";
}

std::string new_nonce() {
  unsigned char r[16];
  randombytes_buf(r, sizeof r);
  return b64(r, sizeof r);
}

// Given default-src 'self', an empty connect-src and no connect entries, the result is:
// default-src 'self'; connect-src 'none'.
std::string build_csp(const std::vector<std::pair<std::string, std::string>>& directives, std::string_view nonce,
                      const std::vector<std::string>& connect, const std::vector<std::string>& script_hashes) {
  std::string out;
  for (const auto& [name, sources] : directives) {
    std::string value = sources;
    auto add = [&value](std::string_view s) {
      if (!value.empty()) value += ' ';
      value += s;
    };
    if (name == "connect-src") {
      for (const auto& c : connect) add(c);
      if (value.empty()) value = "'none'";
    }
    if (name == "script-src") {
      if (!nonce.empty()) add("'nonce-" + std::string(nonce) + "'");
      for (const auto& h : script_hashes) add(h);
    }
    // style-src keeps 'unsafe-inline' working: a nonce there would switch it off
    // for every style attribute, including those of mail bodies.
    if (!out.empty()) out += "; ";
    out += name;
    out += ' ';
    out += value;
  }
  return out;
}

// Single quotes are left alone, so the result belongs in a double-quoted attribute.
std::string html_attr_escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

namespace {
std::string lower(std::string_view s) {
  std::string o(s);
  std::transform(o.begin(), o.end(), o.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return o;
}

// True for the start tags whose elements take the page's nonce.
bool takes_nonce(const std::string& tag_lower) {
  auto name_end = tag_lower.find_first_of(" \t\r\n/>", 1);
  std::string name = tag_lower.substr(1, name_end - 1);
  if (name == "script" || name == "style") return true;
  if (name == "link") {
    return tag_lower.find("stylesheet") != std::string::npos || tag_lower.find("modulepreload") != std::string::npos;
  }
  return false;
}
}  // namespace

// Copies the page piece by piece, changing only start tags that need the nonce. head_html goes in
// right after the head tag, ahead of the page's own head content, and is not scanned, so inline
// scripts in it must already carry the nonce or match a hash.
std::string prepare_page(std::string_view html, std::string_view nonce, std::string_view head_html) {
  std::string out;
  out.reserve(html.size() + head_html.size() + 256);
  size_t i = 0;
  bool head_done = false;
  while (i < html.size()) {
    size_t lt = html.find('<', i);
    if (lt == std::string_view::npos) {
      out.append(html.substr(i));
      break;
    }
    out.append(html.substr(i, lt - i));
    // Comments are copied as they are.
    if (html.substr(lt, 4) == "<!--") {
      size_t end = html.find("-->", lt + 4);
      size_t stop = end == std::string_view::npos ? html.size() : end + 3;
      out.append(html.substr(lt, stop - lt));
      i = stop;
      continue;
    }
    size_t gt = html.find('>', lt);
    if (gt == std::string_view::npos) {
      out.append(html.substr(lt));
      break;
    }
    std::string tag(html.substr(lt, gt - lt + 1));
    std::string tl = lower(tag);
    // A tag that already has a nonce attribute is left as it is, and closing tags fail the letter
    // test.
    if (tl.size() > 1 && std::isalpha(static_cast<unsigned char>(tl[1])) && takes_nonce(tl) &&
        tl.find(" nonce=") == std::string::npos && !nonce.empty()) {
      size_t insert_at = tag.size() - 1;
      if (insert_at > 0 && tag[insert_at - 1] == '/') --insert_at;
      tag.insert(insert_at, " nonce=\"" + html_attr_escape(nonce) + "\"");
    }
    out += tag;
    i = gt + 1;
    // Requiring the bracket or a space after the name keeps a header element from being taken for
    // the head.
    if (!head_done && (tl.rfind("<head>", 0) == 0 || tl.rfind("<head ", 0) == 0)) {
      out.append(head_html);
      head_done = true;
    }
    // The body of a script or style element is text, not markup.
    if (tl.rfind("<script", 0) == 0 || tl.rfind("<style", 0) == 0) {
      std::string close = tl.rfind("<script", 0) == 0 ? "</script" : "</style";
      // Lowercasing byte by byte keeps the length, so end is also an offset from i in html.
      std::string rest = lower(html.substr(i));
      size_t end = rest.find(close);
      size_t stop = end == std::string::npos ? html.size() : i + end;
      out.append(html.substr(i, stop - i));
      // Resumes at the closing tag. Without this skip, tag-like text inside a script string could
      // be given a nonce.
      i = stop;
    }
  }
  // A page without a matching head tag still gets head_html, placed before everything else.
  if (!head_done) out = std::string(head_html) + out;
  return out;
}

}  // namespace orvane
