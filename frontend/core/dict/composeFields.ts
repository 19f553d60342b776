// Compose fields: sender, recipients, suggestions, subject, inline images, send checks.
import type { Dictionary } from "../i18n";

const composeFields: Dictionary = {
  // sender
  "Yanıt ve iletmede gönderen hesap değiştirilemez; yeni posta açın": "The sending account can't be changed for replies and forwards; start a new message",
  "Gönderen kimlik": "Sender identity",
  // recipients and their suggestions
  "Grup · {n} kişi": "Group · {n} people",
  "Bu öneriyi kaldır": "Remove this suggestion",
  "Öneri kaldırıldı": "Suggestion removed",
  "Öneri kaldırılamadı": "Couldn't remove the suggestion",
  "Geri al": "Undo",
  "Bu adres daha önce geri döndü: {reason}": "Mail to this address bounced before: {reason}",
  "Düzeltmek için adrese tıklayın.": "Click the address to correct it.",
  "(+{n} adres daha)": "(+{n} more addresses)",
  // subject suggestions
  "Son gönderim: {when}": "Last sent: {when}",
  // images in the text
  "Metne resim ekle": "Insert image",
  "{name}: bu resim biçimi metne eklenemez": "{name}: this image format can't be placed in the text",
  "{name}: resim çok büyük (en çok 2 MB, küçültmeden sonra)": "{name}: the image is too large (at most 2 MB after resizing)",
  "Ekler ve metindeki resimler toplam {mb} MB'ı geçemez ({name} eklenmedi)":
    "Attachments and images in the text can't exceed {mb} MB in total ({name} was not added)",
  // remote images
  "Gizliliğiniz için bu taslaktaki {n} uzak resim gösterilmiyor (gönderirken postada yer alır).":
    "For your privacy, {n} remote images in this draft aren't shown (they are included when sending).",
  "Resimleri göster": "Show images",
  "Alıntıdaki uzak resimler gizliliğiniz için gösterilmiyor (gönderilen postada yer alır).":
    "For your privacy, remote images in the quote aren't shown (they are included in the sent message).",
  // send checks
  "İmza bilgisi yükleniyor, bir saniye sonra tekrar deneyin": "Loading the signature details, try again in a second",
  "Hesabınız şu an gönderime kapalı.": "Your account can't send mail at the moment.",
  "Hesabınız şu an gönderime kapalı. Destek ile iletişime geçin.": "Your account can't send mail at the moment. Please contact support.",
  "Geri dönen adres": "Bounced address",
  "{list} adresine gönderilen postalar daha önce geri döndü ({reason}). Yine de gönderilsin mi?":
    "Mail sent to {list} bounced before ({reason}). Send anyway?",
};

export default composeFields;
