import { MANUAL_TITLES } from "../../title";
import { image, list, text, type ManualRecord } from "./types";

export const MANUAL_ES: ManualRecord = {
  title: MANUAL_TITLES.es,
  close: "Cerrar el manual",
  enlarge: "Haz clic para ampliar",
  legal: "Términos y privacidad",
  discordCopy: "Copiar el nombre de Discord",
  discordCopied: "Copiado",
  sections: [
    {
      id: "about",
      title: "Qué hace Tolvaric",
      blocks: [
        text(
          "Cuando la desarrolladora actualiza el juego, el proyecto oficial de FMOD Studio cambia con él: se añaden, mueven y rehacen eventos, y los banks cambian. Un mod de sonido hecho sobre el proyecto antiguo deja de encajar, y rehacer cada edición a mano en el proyecto nuevo lleva días.",
        ),
        text(
          "Tolvaric Engine compara tu proyecto de mod antiguo con el oficial nuevo y trae solo lo que tú creaste o editaste. Todo lo demás se queda exactamente como la desarrolladora lo publicó en el proyecto nuevo.",
        ),
        text(
          "Por defecto el resultado va a una copia nueva del proyecto nuevo, así que ninguno de tus proyectos se toca. El modo {{simple}} lo hace todo en un paso; el modo {{advanced}} te deja elegir qué viene y revisar el plan antes de escribir nada.",
        ),
        image("overview", "Los dos proyectos cargados y el modo simple, listo para migrar."),
      ],
    },
    {
      id: "before",
      title: "Antes de empezar",
      blocks: [
        list(
          "El proyecto oficial más reciente: descarga el repositorio público de la desarrolladora, fmod_studio_warthunder_for_modders, y extráelo en una carpeta propia.",
          "Tu proyecto de mod antiguo, el que hiciste sobre una versión anterior del proyecto oficial.",
          "Espacio libre en disco para una copia entera del proyecto nuevo, ya que por defecto el resultado se escribe como copia nueva.",
          "Opcional: FMOD Studio en la versión que pide el Readme del proyecto nuevo, para comprobar el resultado al final.",
        ),
        text(
          "Cierra los dos proyectos en FMOD Studio antes de empezar: FMOD Studio escribe en los archivos del proyecto mientras está abierto.",
        ),
      ],
    },
    {
      id: "projects",
      title: "Elegir los proyectos",
      blocks: [
        text(
          "En {{target}} elige la carpeta del proyecto oficial nuevo, y en {{donor}} la carpeta de tu mod. La carpeta de un proyecto es la que contiene el archivo .fspro y la carpeta Metadata. Escribe la ruta o pulsa {{select}}.",
        ),
        text("Después pulsa {{load}}. Tolvaric lee los dos proyectos; uno grande puede tardar un minuto."),
        image("projects", "Los dos proyectos cargados."),
        text(
          "Debajo de cada proyecto verás su versión de FMOD, su fecha base y su número de eventos. La fecha base es el día en que el proyecto de tu mod se actualizó por última vez desde el oficial: Tolvaric considera trabajo tuyo todo lo que cambió después de ese día.",
        ),
      ],
    },
    {
      id: "simple",
      title: "Modo simple",
      blocks: [
        text(
          "En el modo {{simple}} eliges adónde va el resultado y pulsas {{migrate}}; Tolvaric trae solo tus cambios desde la fecha base.",
        ),
        text(
          "Con {{copy}} el resultado es una copia nueva del proyecto nuevo dentro de la {{output}} que elijas. Con {{direct}} tus cambios se escriben en el propio proyecto nuevo, y cada archivo que se sustituye se respalda antes en la carpeta kwelb-fmod-migration-backups dentro de ese proyecto.",
        ),
        text(
          "Mientras migra, el progreso muestra cada paso con su recuento y su tiempo. {{cancel}} detiene el paso y deja tus proyectos como estaban.",
        ),
        image("progress", "La copia del proyecto nuevo en curso."),
        text(
          "Una vez que empieza la escritura directa ya no se puede cancelar, para que el proyecto nunca quede escrito a medias. Si cierras la ventana durante un paso, Tolvaric te pregunta antes.",
        ),
        text("Sin fecha base, el modo simple no puede distinguir tus cambios y no migra; usa el modo {{advanced}}."),
      ],
    },
    {
      id: "what",
      title: "Qué se trae",
      blocks: [
        list(
          "Los eventos que editaste o creaste, con su audio.",
          "Los audios que añadiste o cambiaste, y tus líneas en las AudioTables.",
          "Tus propios presets, parámetros, buses, returns y VCAs.",
          "Tus banks y carpetas.",
          "Lo que tus eventos necesitan y el proyecto nuevo ya no tiene.",
        ),
        text(
          "Lo que no tocaste del proyecto nuevo nunca viene de tu proyecto antiguo por sí solo: si la desarrolladora cambió un evento que tú también editaste, se queda la versión nueva y tu edición aparece como dejada atrás.",
        ),
      ],
    },
    {
      id: "result",
      title: "El resultado y lo que se quedó atrás",
      blocks: [
        text(
          "Cuando termina la migración, Tolvaric comprueba el resultado: vuelve a leer cada archivo del plan y prueba cada referencia.",
        ),
        image("result", "Una migración terminada, con lo que se quedó atrás."),
        text(
          "{{openOutput}} abre el proyecto migrado, y {{manifest}} muestra el manifest, la lista de todos los archivos escritos o respaldados.",
        ),
        list(
          "El proyecto nuevo tiene su propia versión del elemento, y esa se quedó.",
          "El elemento necesita algo que el proyecto nuevo ya no tiene.",
          "El elemento vive en una lista del proyecto que la migración no escribe.",
          "El proyecto nuevo tiene el evento con otro nombre o en otra carpeta.",
          "Una línea de diálogo que ninguna AudioTable del proyecto nuevo lee, o que este tiene en otro formato de audio.",
        ),
        text(
          "La lista {{leftBehind}} nombra cada elemento con uno de estos motivos. Rehazlos a mano en FMOD Studio, en el proyecto migrado.",
        ),
        text(
          "Con {{studio}}, Tolvaric abre la copia migrada en FMOD Studio en segundo plano y comprueba que cada evento y cada sonido cargan. Tarda: de 15 a 30 minutos en un disco duro.",
        ),
      ],
    },
    {
      id: "advanced",
      title: "Modo avanzado",
      blocks: [
        text(
          "El modo {{advanced}} te da las opciones que hay detrás del simple, en {{modeTitle}} y en las secciones siguientes.",
        ),
        text(
          "{{changes}} trae solo lo que creaste o editaste desde la fecha base; en {{kinds}} eliges qué tipos de cambio vienen.",
        ),
        text(
          "{{aggressive}} trae cada evento que difiere entre los dos proyectos, también los que nunca tocaste. Úsalo con cuidado: puede deshacer arreglos de la desarrolladora.",
        ),
        image("scope", "Qué migrar y los tipos de cambio."),
        text(
          "El alcance de eventos limita la migración a {{all}}, a las {{folders}} elegidas o a los {{banks}} elegidos. Marca lo que quieras; la búsqueda de arriba encuentra una carpeta o un bank por su nombre.",
        ),
        image("events", "Carpetas de eventos para marcar, con la búsqueda arriba."),
      ],
    },
    {
      id: "plan",
      title: "El plan y la elección elemento por elemento",
      blocks: [
        text(
          "Pulsa {{analyze}}: Tolvaric compara los proyectos y arma el {{plan}}, una línea que cuenta los archivos que se van a escribir, con {{details}} de cada operación y de cada elemento omitido.",
        ),
        image("plan", "El plan, con lo que se quedó atrás y la elección por evento."),
        text(
          "En {{leftBehind}} puedes pulsar {{replace}} para traer tu propia versión de un elemento en lugar de la del proyecto nuevo.",
        ),
        text(
          "En {{choose}} puedes dejar fuera eventos sueltos. Cualquier elección deja el plan desactualizado: pulsa {{updatePlan}} antes de aplicar.",
        ),
      ],
    },
    {
      id: "apply",
      title: "Aplicar",
      blocks: [
        text(
          "Con {{copy}} elegido, {{applyCopy}} escribe una copia nueva del proyecto nuevo con tus cambios en la {{output}}; tus dos proyectos quedan como estaban.",
        ),
        text(
          "Con {{direct}} los cambios van al propio proyecto nuevo, con una copia de seguridad de cada archivo sustituido. Una vez que empieza la escritura, no se puede cancelar.",
        ),
        image("apply", "Aplicar en una copia, con la carpeta de salida."),
      ],
    },
    {
      id: "problems",
      title: "Problemas frecuentes",
      blocks: [
        list(
          "«{{errorFolderMissing}}»: la ruta no existe. Revísala o elige la carpeta con {{select}}.",
          "«{{errorNotAProject}}»: elige la carpeta que contiene el archivo .fspro, ni una de encima ni una de dentro.",
          "«{{errorNothingToApply}}»: tus elecciones no dejan nada que traer. Amplía el alcance o los tipos de cambio y pulsa {{analyze}} otra vez.",
          "El modo simple no puede distinguir tus cambios: el proyecto antiguo no tiene fecha base. Usa el modo {{advanced}} con {{aggressive}}.",
          "Aparece algo en {{leftBehind}}: lee el motivo, trae tu versión con {{replace}} o rehazlo a mano.",
          "No aparece el botón {{studio}}: solo aparece tras una migración a una copia, y solo si está instalada la versión de FMOD Studio que pide el Readme del proyecto.",
        ),
      ],
    },
  ],
};
