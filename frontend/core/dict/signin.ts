// Sign-in, accounts, signing out, re-authentication and the first-run wizard.
import type { Dictionary } from "../i18n";

const signin: Dictionary = {
  "Orvane Masaüstü": "Orvane Desktop",
  // the sign-in form
  "E-posta adresi": "Email address",
  Şifre: "Password",
  "Şifreyi göster": "Show password",
  "Şifreyi gizle": "Hide password",
  "Giriş yapılıyor…": "Signing in…",
  "Bu bilgisayarda giriş ekranında hatırla (yalnız adres; şifre saklanmaz)":
    "Remember on this computer's sign-in screen (address only; the password isn't stored)",
  "Bu adres Orvane'de barındırılıyor": "This address is hosted on Orvane",
  "Bu adres Orvane'de barındırılmıyor": "This address isn't hosted on Orvane",
  "{domain} alan adının e-postası Kestrin'de barındırılıyor, ancak mail.{domain} kaydı başka bir sunucuyu gösteriyor. Lütfen {support} adresine yazın.":
    "Email for {domain} is hosted by Kestrin, but the mail.{domain} record points to another server. Please write to {support}.",
  "{domain} için e-posta kaydı bulunamadı. Adresi doğru yazdığınızdan emin olun.":
    "No email records were found for {domain}. Check that the address is spelled correctly.",
  "{domain} adresinin e-posta hizmeti Kestrin altyapısında değil. Dilerseniz e-postalarınızı kesintisiz şekilde taşıyabiliriz.":
    "Email for {domain} isn't on Kestrin's infrastructure. If you like, we can move your email over without interruption.",
  "Bizimle iletişime geçmek için tıklayın": "Click here to contact us",
  // two-step code
  "İki adımlı doğrulama": "Two-step verification",
  "{email} için telefonunuzdaki doğrulama uygulamasında (Google Authenticator, Microsoft Authenticator vb.) görünen 6 haneli kodu yazın.":
    "Enter the 6-digit code shown for {email} in the authenticator app on your phone (Google Authenticator, Microsoft Authenticator, etc.).",
  "Doğrulama kodu": "Verification code",
  "Bu bilgisayarda 30 gün boyunca kod sorma": "Don't ask for a code on this computer for 30 days",
  Geri: "Back",
  Doğrula: "Verify",
  "Doğrulanıyor…": "Verifying…",
  "Telefonunuz yanınızda değilse kurulumda verilen yedek kodlardan birini yazın (ör. 1234-567890). Her yedek kod bir kez kullanılır. İkisine de ulaşamıyorsanız destek ekibine başvurun.":
    "If you don't have your phone with you, enter one of the backup codes you were given at setup (e.g. 1234-567890). Each backup code works once. If you can reach neither, contact support.",
  // known accounts
  "Daha önce bu bilgisayarda kullanılanlar": "Previously used on this computer",
  "Daha önce kullanılan hesaplar": "Previously used accounts",
  "Bu listeden kaldır": "Remove from this list",
  "{email} adresini listeden kaldır": "Remove {email} from the list",
  // forgot password
  "Şifrenizi mi unuttunuz?": "Forgot your password?",
  "Orvane, e-posta hesabınızın kendi şifresini kullanır (webmail ile aynı şifre). Şifrenizi bilmiyorsanız alan adınızın yöneticisinden ya da Kestrin destek ekibinden yeni şifre isteyin.":
    "Orvane uses your email account's own password (the same as webmail). If you don't know it, ask your domain administrator or Kestrin support for a new one.",
  "Destek sayfası": "Support page",
  "Destek hattı": "Support line",
  // accounts menu and adding an account
  "Hesap değiştir": "Switch account",
  Hesaplar: "Accounts",
  "giriş gerekli": "sign-in required",
  "Hesap ekle": "Add account",
  "Orvane'de barındırılan başka bir e-posta adresini ekleyin.": "Add another email address hosted on Orvane.",
  "Hesap eklendi": "Account added",
  "Seçili hesaptan çıkış yap": "Sign out of selected account",
  // signing out
  "Bu hesaptan çıkılsın mı?": "Sign out of this account?",
  "{email} bu bilgisayardaki Orvane'den kaldırılır. Postalarınız sunucuda kalır; tekrar giriş yaparak ekleyebilirsiniz.":
    "{email} will be removed from Orvane on this computer. Your mail stays on the server; you can add it again by signing in.",
  "{n} planlı mail zamanı gelince gönderilecek": (v) =>
    Number(v.n) === 1 ? "1 scheduled email will be sent when due" : "{n} scheduled emails will be sent when due",
  "{n} ertelenen mail zamanı gelince gelen kutusuna dönecek": (v) =>
    Number(v.n) === 1 ? "1 snoozed email will return to the inbox when due" : "{n} snoozed emails will return to the inbox when due",
  "{n} yanıt hatırlatması çalışmaya devam edecek": (v) =>
    Number(v.n) === 1 ? "1 reply reminder will keep running" : "{n} reply reminders will keep running",
  "Bunları telefondan ya da başka bir bilgisayardan da yönetebilirsiniz.":
    "You can also manage these from your phone or another computer.",
  "Çıkış yap": "Sign out",
  "Planlıları iptal et ve çık": "Cancel scheduled items and sign out",
  "Bazı planlı işlemler iptal edilemedi; çıkış yapılmadı, tekrar deneyin":
    "Some scheduled items couldn't be cancelled; you weren't signed out. Please try again.",
  // re-authentication
  "{email} hesabına bağlanamadık. Şifreniz başka bir yerde değiştirilmişse devam etmek için yeniden giriş yapmanız gerekiyor. Yazmakta olduğunuz postalar bu sırada korunur.":
    "We couldn't connect to {email}. If your password was changed elsewhere, you need to sign in again to continue. Messages you are writing are kept in the meantime.",
  "Yeniden giriş yapıldı": "Signed in again",
  "Çıkış yap ve giriş ekranına dön": "Sign out and return to the sign-in screen",
  "Bu hesaptan çık": "Sign out of this account",
  // first-run wizard
  "Orvane'e hoş geldiniz": "Welcome to Orvane",
  "Kapat ve bir daha gösterme": "Close and don't show again",
  "Adım {n} / {total}": "Step {n} of {total}",
  Adınız: "Your name",
  İmza: "Signature",
  "Tarih ve saat": "Date and time",
  "Mobil uygulama": "Mobile app",
  Atla: "Skip",
  Devam: "Continue",
  "Gönderdiğiniz postalarda alıcılar bu adı görür.": "Recipients see this name on the messages you send.",
  "Adınız Soyadınız": "Your full name",
  "Görünen ad": "Display name",
  "Postalarınızın altına eklenecek imzayı burada hazırlayın. Logo, sosyal medya, renkler ve alt not üstteki sekmelerde.":
    "Prepare the signature added below your messages here. Logo, social media, colours and footnote are in the tabs above.",
  "İmzanızı daha sonra Ayarlar → Kimlikler ve imzalar'dan değiştirebilirsiniz. Telefon, masaüstü ve web aynı imzayı kullanır.":
    "You can change your signature later in Settings → Identities and signatures. Phone, desktop and web use the same signature.",
  "Kaydet ve devam": "Save and continue",
  "Postalarınıza telefonunuzdan da ulaşın: Orvane mobil uygulaması anlık bildirim, karantina ve aynı imza/şablonlarınızla gelir.":
    "Reach your mail from your phone too: the Orvane mobile app comes with instant notifications, quarantine and the same signatures and templates.",
  "Google Play'den indir": "Get it on Google Play",
  "App Store'dan indir": "Download on the App Store",
  Başlayalım: "Let's start",
  // date and time editor
  "Saat dilimi": "Time zone",
  "Tarih biçimi": "Date format",
  "Saat biçimi": "Time format",
  "24 saat": "24-hour",
  "12 saat (ÖÖ/ÖS)": "12-hour (AM/PM)",
  "Haftanın ilk günü": "First day of the week",
  Pazartesi: "Monday",
  Pazar: "Sunday",
  Cumartesi: "Saturday",
  "Örnek: {date} {time}": "Example: {date} {time}",
};

export default signin;
